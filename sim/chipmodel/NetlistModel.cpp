#include "NetlistModel.h"

#include "AnswerTable.h"
#include "Catalogue.h"
#include "CellSimulator.h"

#include <map>
#include <stdexcept>
#include <utility>

namespace {

class NetlistModel : public ChipModel {
  public:
    explicit NetlistModel(const ModelParameters& parameters)
        : parameters_(parameters),
          tableApplies_(parameters == answerTableParameters) {}

    uint8_t answer(uint8_t block, uint8_t column, uint8_t row, uint8_t input,
                   bool bicmOn) override {
        int circuit = 0;
        int cell = 0;
        if (!findCellAt(block, column, row, &circuit, &cell)) {
            return 1; // no cell there: nothing draws current, nothing drives an output
        }
        if (const uint8_t* tabled = tableApplies_ ? tabledAnswers(circuit, cell) : nullptr) {
            // As CellSimulator::answer: the input masked to the circuit's inputs, the pass
            // bit 1 while BiCM is off.
            uint8_t byte = tabled[input & ((1u << circuitTable[circuit].inputCount) - 1)];
            return static_cast<uint8_t>(bicmOn ? byte : byte | 1);
        }
        unsigned key = (unsigned{block} << 16) | (unsigned{column} << 8) | row;
        auto found = cells_.find(key);
        if (found == cells_.end()) {
            found = cells_.emplace(key, std::make_unique<CellSimulator>(circuit, cell, parameters_))
                        .first;
        }
        return found->second->answer(input, bicmOn);
    }

  private:
    ModelParameters parameters_;
    // Combinational cells answer from the build-time table when it was made with these
    // parameters.
    bool tableApplies_;
    // Built when first addressed; each keeps its charge while the board is up.
    std::map<unsigned, std::unique_ptr<CellSimulator>> cells_;
};

} // namespace

std::string modelParameterError(const ModelParameters& parameters) {
    const std::pair<double, const char*> positive[] = {
        {parameters.vdd, "vdd"},
        {parameters.bridgeResistance, "bridgeResistance"},
        {parameters.currentThreshold, "currentThreshold"},
        {parameters.nmosKp, "nmosKp"},
        {parameters.nmosWOverL, "nmosWOverL"},
        {parameters.pmosKp, "pmosKp"},
        {parameters.pmosWOverL, "pmosWOverL"},
        {parameters.inputDriverResistance, "inputDriverResistance"},
    };
    for (const auto& [value, name] : positive) {
        if (!(value > 0)) {
            return std::string("model parameter ") + name + " must be above 0";
        }
    }
    if (!(parameters.nmosLambda >= 0) || !(parameters.pmosLambda >= 0)) {
        return "model parameters nmosLambda and pmosLambda must not be below 0";
    }
    return {};
}

std::unique_ptr<ChipModel> makeNetlistModel(const ModelParameters& parameters) {
    std::string error = modelParameterError(parameters);
    if (!error.empty()) {
        throw std::invalid_argument(error);
    }
    return std::make_unique<NetlistModel>(parameters);
}
