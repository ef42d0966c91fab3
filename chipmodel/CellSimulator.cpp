#include "CellSimulator.h"

#include <utility>

CellSimulator::CellSimulator(int circuit, int cell, const ModelParameters& parameters)
    : CellSimulator(buildCellNetlist(circuit, cell, parameters), parameters) {}

CellSimulator::CellSimulator(CellNetlist cell, const ModelParameters& parameters)
    : cell_(std::move(cell)), solver_(cell_, parameters),
      currentThreshold_(parameters.currentThreshold),
      inputMask_(static_cast<uint8_t>((1u << cell_.netlist.inputs.size()) - 1)),
      voltages_(solver_.powerUpVoltages()) {
    cache_.fill(-1);
    if (solver_.hasFeedback()) {
        screened_.resize(size_t{inputMask_} + 1);
    }
}

const CellSimulator::Screened& CellSimulator::screened(uint8_t input) {
    Screened& entry = screened_[input];
    if (!entry.known) {
        entry.single = solver_.screen(input, entry.voltages, entry.result);
        entry.known = true;
    }
    return entry;
}

DcResult CellSimulator::step(uint8_t input) {
    input &= inputMask_;
    if (!solver_.hasFeedback()) {
        return solver_.solve(input, voltages_);
    }
    // A byte with one operating point ends there whatever the state before; one with several
    // ends where the cell's state leads it.
    const Screened& entry = screened(input);
    if (entry.single) {
        voltages_ = entry.voltages;
        return entry.result;
    }
    return solver_.riseFrom(input, voltages_);
}

uint8_t CellSimulator::answerByte(const DcResult& result, bool bicmOn) const {
    bool pass = !bicmOn || result.supplyCurrent < currentThreshold_;
    return static_cast<uint8_t>((result.outputs << 1) | (pass ? 1 : 0));
}

uint8_t CellSimulator::answer(uint8_t input, bool bicmOn, AnalogReading* reading) {
    input &= inputMask_;
    if (reading != nullptr) {
        DcResult result = step(input);
        reading->supplyCurrent = result.supplyCurrent;
        reading->outputVolts.clear();
        for (int net : cell_.netlist.outputs) {
            reading->outputVolts.push_back(voltages_[static_cast<size_t>(net)]);
        }
        return answerByte(result, bicmOn);
    }
    if (!answersByByte()) {
        return answerByte(step(input), bicmOn);
    }
    int16_t& cached = cache_[input];
    if (cached < 0) {
        cached = answerByte(step(input), true);
    }
    return static_cast<uint8_t>(bicmOn ? cached : cached | 1);
}
