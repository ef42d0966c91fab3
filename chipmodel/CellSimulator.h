// One cell of the chip under simulation: its netlist, its equations and the state it keeps
// between vectors. Made fresh, the cell is at power-up (every node at 0 V); from then on each
// vector is a transient over the dwell time from the voltages the previous one left.
#pragma once

#include "CellEquations.h"
#include "CellNetlist.h"
#include "DwellTransient.h"

#include <array>
#include <cstdint>
#include <vector>

// The figures behind one answer: the supply current and each output's voltage.
struct AnalogReading {
    double supplyCurrent = 0;
    std::vector<double> outputVolts;
};

class CellSimulator {
  public:
    CellSimulator(int circuit, int cell, const ModelParameters& parameters);
    // A cell built by buildDefectNetlist (a candidate defect, a mystery board's cell).
    CellSimulator(CellNetlist cell, const ModelParameters& parameters);
    CellSimulator(const CellSimulator&) = delete;
    CellSimulator& operator=(const CellSimulator&) = delete;

    // Answer byte to one input byte: bit 0 the pass bit (1 while BiCM is off), bit 1 + k
    // output Yk.
    uint8_t answer(uint8_t input, bool bicmOn, AnalogReading* reading = nullptr);

    // Applies one vector for the dwell time from the cell's state and keeps where it ends as
    // the new state.
    DcResult step(uint8_t input);

    // Where the cell is between vectors, and a way back there: vectors tried one after another
    // from the same point (a search over what follows a prefix) answer as a fresh cell would
    // after the prefix, without simulating the prefix again. The answers a cell that answers
    // by byte remembers stay: they hold whatever came before.
    const CellState& state() const { return state_; }
    void restore(const CellState& state) { state_ = state; }

    // Node voltages per net at the end of the last vector.
    const std::vector<double>& voltages() const { return state_.voltages; }
    const CellNetlist& cell() const { return cell_; }

    // True when the answer to a byte is the same whatever came before: no diffusion can float
    // and no short closes a loop. Such a cell answers a byte it has met before from what it
    // ended in then, when those figures lie clear of both read-out thresholds.
    bool answersByByte() const { return byByte_; }

    // Time steps the last solved vector took (0 when it came from the cache).
    int lastSteps() const { return lastSteps_; }

  private:
    struct Remembered {
        bool known = false;
        DcResult result;
        CellState state;
    };

    uint8_t answerByte(const DcResult& result, bool bicmOn) const;
    bool clearOfThresholds(const DcResult& result) const;

    CellNetlist cell_;
    CellEquations equations_;
    DwellTransient transient_;
    double currentThreshold_;
    uint8_t inputMask_;
    bool byByte_;
    CellState state_;
    int lastSteps_ = 0;
    std::vector<Remembered> remembered_; // per input byte, cells that answer by byte only
};
