/*
 * Runs input vectors through one cell and turns the results into answer bytes. Each vector starts
 * from the voltages in state_ and leaves its end state there, so the order of calls matters for
 * cells with memory. Cells without memory can reuse an earlier result for the same byte.
 */
#include "CellSimulator.h"

#include <cmath>
#include <utility>

namespace {

bool hasFeedback(const CellEquations& equations) {
    for (const NodeGroup& group : equations.plan().groups) {
        if (group.feedback) {
            return true;
        }
    }
    return false;
}

// A remembered answer stands for a new transient only where the history of the floating stack
// nodes, which moves the supply current by picoamperes, cannot move a read-out: the current a
// decade from the threshold, every output a tenth of vdd from vdd / 2.
constexpr double thresholdClearance = 10;
// At a vdd of 5 V, an output between 2 and 3 V is too close to call.
constexpr double outputClearance = 0.1; // of vdd

} // namespace

CellSimulator::CellSimulator(int circuit, int cell, const ModelParameters& parameters)
    : CellSimulator(buildCellNetlist(circuit, cell, parameters), parameters) {}

// The members are built in declaration order, each from the ones before it, so that order must
// stay. Five inputs give the mask 0x1f.
CellSimulator::CellSimulator(CellNetlist cell, const ModelParameters& parameters)
    : cell_(std::move(cell)), equations_(cell_, parameters),
      transient_(equations_, parameters), currentThreshold_(parameters.currentThreshold),
      inputMask_(static_cast<uint8_t>((1u << cell_.netlist.inputs.size()) - 1)),
      byByte_(!cell_.sequential && !hasFeedback(equations_)), state_(transient_.powerUp()) {
    if (byByte_) {
        remembered_.resize(size_t{inputMask_} + 1);
    }
}

// Reads the outputs from state_, so it must run after the transient has updated it.
bool CellSimulator::clearOfThresholds(const DcResult& result) const {
    if (!result.converged || (result.supplyCurrent < currentThreshold_ * thresholdClearance &&
                              result.supplyCurrent > currentThreshold_ / thresholdClearance)) {
        return false;
    }
    const double vdd = equations_.vdd();
    for (int node : equations_.outputNodes()) {
        if (std::fabs(state_.voltages[static_cast<size_t>(node)] - vdd / 2) <
            outputClearance * vdd) {
            return false;
        }
    }
    return true;
}

DcResult CellSimulator::step(uint8_t input) {
    input &= inputMask_;
    if (byByte_ && remembered_[input].known) {
        // The end state comes back with the result, so voltages and later vectors see what a new
        // transient would have left, within the clearances.
        state_ = remembered_[input].state;
        lastSteps_ = 0;
        return remembered_[input].result;
    }
    DcResult result = transient_.apply(input, state_);
    lastSteps_ = transient_.lastSteps();
    if (byByte_ && clearOfThresholds(result)) {
        remembered_[input] = {true, result, state_};
    }
    return result;
}

uint8_t CellSimulator::answerByte(const DcResult& result, bool bicmOn) const {
    // A current equal to the threshold already fails.
    bool pass = !bicmOn || result.supplyCurrent < currentThreshold_;
    return static_cast<uint8_t>((result.outputs << 1) | (pass ? 1 : 0));
}

uint8_t CellSimulator::answer(uint8_t input, bool bicmOn, AnalogReading* reading) {
    DcResult result = step(input);
    if (reading != nullptr) {
        reading->supplyCurrent = result.supplyCurrent;
        // Cleared first, so a reading can be reused from call to call.
        reading->outputVolts.clear();
        for (int net : cell_.netlist.outputs) {
            reading->outputVolts.push_back(state_.voltages[static_cast<size_t>(net)]);
        }
    }
    return answerByte(result, bicmOn);
}
