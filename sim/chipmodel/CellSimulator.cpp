/*
 * Solves the cell for an input byte and packs output levels and pass bit into the answer. A
 * sequential cell starts from the voltages its last solve left, so the order of calls matters to
 * it.
 */
#include "CellSimulator.h"

CellSimulator::CellSimulator(int circuit, int cell, const ModelParameters& parameters)
    : cell_(buildCellNetlist(circuit, cell, parameters)), solver_(cell_, parameters),
      currentThreshold_(parameters.currentThreshold),
      inputMask_(static_cast<uint8_t>((1u << cell_.netlist.inputs.size()) - 1)),
      voltages_(solver_.powerUpVoltages()) {
    cache_.fill(-1);
}

DcResult CellSimulator::step(uint8_t input) {
    input &= inputMask_;
    // A combinational cell answers as from power-up, so that its answer is a function of the
    // input byte alone.
    if (!cell_.sequential) {
        return solver_.solveFromPowerUp(input, voltages_);
    }
    return solver_.solve(input, voltages_);
}

uint8_t CellSimulator::answerByte(const DcResult& result, bool bicmOn) const {
    bool pass = !bicmOn || result.supplyCurrent < currentThreshold_;
    return static_cast<uint8_t>((result.outputs << 1) | (pass ? 1 : 0));
}

uint8_t CellSimulator::answer(uint8_t input, bool bicmOn) {
    input &= inputMask_;
    if (cell_.sequential) {
        return answerByte(step(input), bicmOn);
    }
    int16_t& cached = cache_[input];
    // A cache hit solves nothing, so voltages() still shows the last vector that was solved.
    if (cached < 0) {
        // Stored as with BiCM on; the answer with it off only needs bit 0 set, 0x06 becoming 0x07.
        cached = answerByte(step(input), true);
    }
    return static_cast<uint8_t>(bicmOn ? cached : cached | 1);
}
