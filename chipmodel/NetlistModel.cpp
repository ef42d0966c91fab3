/*
 * Answers input bytes for the cells of one simulated chip. An address is first turned into a
 * circuit and cell number; the answer then comes from a prebuilt table where that applies, or else
 * from a simulator made on first need and kept in the map, so that its state carries over to the
 * next byte.
 */
#include "NetlistModel.h"

#include "AnswerTable.h"
#include "Catalogue.h"
#include "CellSimulator.h"

#include <cstdio>
#include <stdexcept>
#include <string>

namespace {

// Runs in the initializer of the first member, so a refused value throws before the rest of the
// chip is set up. When both arguments are bad, the parameter text wins.
ModelParameters checked(const ModelParameters& parameters, const Variation& variation) {
    std::string error = modelParameterError(parameters);
    if (error.empty()) {
        error = variationError(variation);
    }
    if (!error.empty()) {
        throw std::invalid_argument(error);
    }
    return parameters;
}

} // namespace

NetlistModel::NetlistModel(const ModelParameters& parameters, const Variation& variation,
                           uint64_t chip)
    : parameters_(checked(parameters, variation)), variation_(variation), chip_(chip),
      tableApplies_(parameters == answerTableParameters && variation.sigma == 0) {}

NetlistModel::~NetlistModel() = default;

uint8_t NetlistModel::answer(uint8_t block, uint8_t column, uint8_t row, uint8_t input,
                             bool bicmOn) {
    int circuit = 0;
    int cell = 0;
    if (!findCellAt(block, column, row, &circuit, &cell)) {
        return 1; // no cell there: nothing draws current, nothing drives an output
    }
    return answerCell(circuit, cell, input, bicmOn);
}

uint8_t NetlistModel::answerCell(int circuit, int cell, uint8_t input, bool bicmOn,
                                 AnalogReading* reading) {
    if (!isValidCircuit(circuit) || cell < 0 || cell >= circuitTable[circuit].cellCount) {
        throw std::out_of_range("no cell " + std::to_string(cell) + " in circuit " +
                                std::to_string(circuit));
    }
    // A request for a reading goes past the table, which yields only answer bytes.
    const uint8_t* tabled = tableApplies_ && !reading ? tabledAnswers(circuit, cell) : nullptr;
    if (tabled) {
        // As CellSimulator::answer: the input masked to the circuit's inputs, the pass bit 1
        // while BiCM is off.
        uint8_t byte = tabled[input & ((1u << circuitTable[circuit].inputCount) - 1)];
        return static_cast<uint8_t>(bicmOn ? byte : byte | 1);
    }
    // Circuit above, cell in the lower 16 bits: circuit 11, cell 3 gives 720899. Keys stay
    // distinct while cell numbers are below 65536.
    unsigned key = (static_cast<unsigned>(circuit) << 16) | static_cast<unsigned>(cell);
    auto found = cells_.find(key);
    if (found == cells_.end()) {
        ModelParameters own = cellParameters(parameters_, variation_, chip_, circuit, cell);
        found = cells_.emplace(key, std::make_unique<CellSimulator>(circuit, cell, own)).first;
    }
    return found->second->answer(input, bicmOn, reading);
}

std::string variationError(const Variation& variation) {
    // Written as the range to accept, so a NaN sigma fails the comparisons and is refused too.
    if (variation.sigma >= 0 && variation.sigma <= largestVariation) {
        return {};
    }
    char text[96];
    std::snprintf(text, sizeof text, "the variation must lie within 0 to %g (got %g)",
                  largestVariation, variation.sigma);
    return text;
}

std::unique_ptr<NetlistModel> makeNetlistModel(const ModelParameters& parameters) {
    return std::make_unique<NetlistModel>(parameters);
}
