#include "FunctionalModel.h"

#include "Catalogue.h"
#include "CircuitFunction.h"

FunctionalModel::FunctionalModel() {
    for (auto& block : circuitAt) {
        for (auto& column : block) {
            column.fill(noCircuit);
        }
    }
    for (int circuit = 0; circuit < circuitCount() && circuit < int(answers.size()); ++circuit) {
        const Circuit& entry = circuitTable[circuit];
        for (int cell = 0; cell < entry.cellCount; ++cell) {
            const Cell& place = entry.cells[cell];
            circuitAt[entry.block ? 1 : 0][place.column][place.row] = int8_t(circuit);
        }
        for (int input = 0; input < 256; ++input) {
            uint8_t outputs = 0;
            faultFreeOutputs(circuit, uint8_t(input), &outputs);
            answers[circuit][input] = uint8_t((outputs << 1) | 1);
        }
    }
}

uint8_t FunctionalModel::answer(uint8_t block, uint8_t column, uint8_t row, uint8_t input,
                                bool /*bicmOn*/) {
    const int circuit = circuitAt[block ? 1 : 0][column][row];
    return circuit == noCircuit ? 0x01 : answers[circuit][input];
}

std::unique_ptr<ChipModel> makeFunctionalModel() { return std::make_unique<FunctionalModel>(); }
