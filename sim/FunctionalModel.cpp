/*
 * Answers by two table lookups: block, column and row give a circuit number, then circuit and
 * input byte give the finished answer. The tables are filled from the catalogue when the first
 * model is constructed, and later models only refer to them, so answer computes no logic itself.
 */
#include "FunctionalModel.h"

#include "Catalogue.h"
#include "CircuitFunction.h"

#include <array>

struct FunctionalModel::Tables {
    static constexpr int noCircuit = -1;
    // Circuit number at each (block, column, row).
    std::array<std::array<std::array<int8_t, 256>, 256>, 2> circuitAt;
    // Answer byte of each circuit to each input byte.
    std::array<std::array<uint8_t, 256>, 32> answers;

    Tables() {
        for (auto& block : circuitAt) {
            for (auto& column : block) {
                column.fill(noCircuit);
            }
        }
        // The second bound keeps the circuit number inside `answers`, and so also within int8_t.
        for (int circuit = 0; circuit < circuitCount() && circuit < int(answers.size());
             ++circuit) {
            const Circuit& entry = circuitTable[circuit];
            for (int cell = 0; cell < entry.cellCount; ++cell) {
                const Cell& place = entry.cells[cell];
                circuitAt[entry.block ? 1 : 0][place.column][place.row] = int8_t(circuit);
            }
            // Covers all 256 bytes, even for circuits with fewer inputs, so answer can index with
            // any input unchecked.
            for (int input = 0; input < 256; ++input) {
                uint8_t outputs = 0;
                faultFreeOutputs(circuit, uint8_t(input), &outputs);
                // The pass bit takes bit 0 and the outputs move up by one: outputs 2 becomes 5.
                answers[circuit][input] = uint8_t((outputs << 1) | 1);
            }
        }
    }
};

namespace {

const FunctionalModel::Tables& sharedTables() {
    // A function-local static is built once, even with several threads, and outlives the models
    // that hold a reference to it.
    static const FunctionalModel::Tables tables;
    return tables;
}

} // namespace

FunctionalModel::FunctionalModel() : tables(sharedTables()) {}

uint8_t FunctionalModel::answer(uint8_t block, uint8_t column, uint8_t row, uint8_t input,
                                bool /*bicmOn*/) {
    const int circuit = tables.circuitAt[block ? 1 : 0][column][row];
    return circuit == Tables::noCircuit ? 0x01 : tables.answers[circuit][input];
}

std::unique_ptr<ChipModel> makeFunctionalModel() {
    return std::make_unique<FunctionalModel>();
}
