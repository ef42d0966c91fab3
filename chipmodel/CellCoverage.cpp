/*
 * Finds which input bytes tell each defective cell of a circuit from its reference cell, and by
 * which kind of reading. Both cells are run over all input bytes in the same order, then their
 * answers are compared byte by byte.
 */
#include "CellCoverage.h"

#include "Catalogue.h"
#include "CellSimulator.h"

namespace {

// One simulator serves the whole ascending sweep, so a cell with memory answers according to the
// inputs before. The index in the result is the input byte.
std::vector<uint8_t> exhaustiveAnswers(int circuit, int cell, const ModelParameters& parameters) {
    CellSimulator simulator(circuit, cell, parameters);
    std::vector<uint8_t> answers;
    for (unsigned input = 0; input < (1u << circuitTable[circuit].inputCount); ++input) {
        answers.push_back(simulator.answer(static_cast<uint8_t>(input), true));
    }
    return answers;
}

} // namespace

std::vector<CellCoverage> circuitCoverage(int circuit, const ModelParameters& parameters) {
    const Circuit& c = circuitTable[circuit];
    std::vector<uint8_t> reference = exhaustiveAnswers(circuit, referenceCell(circuit), parameters);
    std::vector<CellCoverage> result;
    for (int cell = 0; cell < c.cellCount; ++cell) {
        if (c.cells[cell].defectClass == 0) {
            continue;
        }
        std::vector<uint8_t> answers = exhaustiveAnswers(circuit, cell, parameters);
        CellCoverage coverage{circuit, cell, c.cells[cell].defectClass, false, false, {}};
        for (size_t v = 0; v < answers.size(); ++v) {
            // Set bits mark disagreement: bit 0 is the current reading, the rest voltage. Answers
            // 0x06 and 0x03 differ by 0x05, which sets both flags.
            uint8_t difference = answers[v] ^ reference[v];
            coverage.byVoltage |= (difference & ~1u) != 0;
            coverage.byCurrent |= (difference & 1u) != 0;
            if (difference != 0) {
                coverage.vectors.push_back(static_cast<int>(v));
            }
        }
        result.push_back(std::move(coverage));
    }
    return result;
}
