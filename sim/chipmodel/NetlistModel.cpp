/*
 * Answers for a cell come from a table when the parameters equal those the table belongs to, and
 * otherwise from a CellSimulator built on first use and kept for later calls. A board position is
 * first resolved to a circuit and cell, so both ways in end at answerCell.
 */
#include "NetlistModel.h"

#include "AnswerTable.h"
#include "Catalogue.h"
#include "CellSimulator.h"

#include <stdexcept>
#include <string>

namespace {

ModelParameters checked(const ModelParameters& parameters) {
    std::string error = modelParameterError(parameters);
    if (!error.empty()) {
        throw std::invalid_argument(error);
    }
    return parameters;
}

} // namespace

// Refused parameters throw from the initialiser, before a model exists.
NetlistModel::NetlistModel(const ModelParameters& parameters)
    : parameters_(checked(parameters)), tableApplies_(parameters == answerTableParameters) {}

// Destroying the unique_ptrs in cells_ needs CellSimulator to be a complete type, as it is here.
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

uint8_t NetlistModel::answerCell(int circuit, int cell, uint8_t input, bool bicmOn) {
    // The circuit is checked first because it indexes circuitTable in the last condition.
    if (!isValidCircuit(circuit) || cell < 0 || cell >= circuitTable[circuit].cellCount) {
        throw std::out_of_range("no cell " + std::to_string(cell) + " in circuit " +
                                std::to_string(circuit));
    }
    if (const uint8_t* tabled = tableApplies_ ? tabledAnswers(circuit, cell) : nullptr) {
        // As CellSimulator::answer: the input masked to the circuit's inputs, the pass bit 1
        // while BiCM is off.
        uint8_t byte = tabled[input & ((1u << circuitTable[circuit].inputCount) - 1)];
        return static_cast<uint8_t>(bicmOn ? byte : byte | 1);
    }
    // Circuit above bit 16, cell below: circuit 2, cell 5 gives 0x20005. Keys stay distinct while
    // cell is under 65536.
    unsigned key = (static_cast<unsigned>(circuit) << 16) | static_cast<unsigned>(cell);
    auto found = cells_.find(key);
    if (found == cells_.end()) {
        found =
            cells_.emplace(key, std::make_unique<CellSimulator>(circuit, cell, parameters_)).first;
    }
    return found->second->answer(input, bicmOn);
}

std::unique_ptr<NetlistModel> makeNetlistModel(const ModelParameters& parameters) {
    return std::make_unique<NetlistModel>(parameters);
}
