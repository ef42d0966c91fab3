// One cell of the chip under simulation: its netlist, its solver and the state it keeps
// between vectors. Made fresh, the cell is at power-up (every node at 0 V); from then on each
// vector is solved from the voltages the previous one left.
#pragma once

#include "CellNetlist.h"
#include "DcSolver.h"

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

    // Answer byte to one input byte: bit 0 the pass bit (1 while BiCM is off), bit 1 + k
    // output Yk. A cell whose answer is a function of the byte alone answers from a cache,
    // unless `reading` asks for the figures behind the answer.
    uint8_t answer(uint8_t input, bool bicmOn, AnalogReading* reading = nullptr);

    // Solves one vector from the cell's state, as answer() does without the cache, and keeps
    // its voltages as the new state.
    DcResult step(uint8_t input);

    // Node voltages per net of the last solved vector.
    const std::vector<double>& voltages() const { return voltages_; }
    const CellNetlist& cell() const { return cell_; }

    // True when the answer to a byte is the same whatever came before: no diffusion can float
    // and no short closes a loop.
    bool answersByByte() const { return !cell_.sequential && !solver_.hasFeedback(); }

  private:
    // The screening of one byte of a cell with a loop: whether it has one operating point,
    // and that point.
    struct Screened {
        bool known = false;
        bool single = false;
        DcResult result;
        std::vector<double> voltages;
    };

    uint8_t answerByte(const DcResult& result, bool bicmOn) const;
    const Screened& screened(uint8_t input);

    CellNetlist cell_;
    DcSolver solver_;
    double currentThreshold_;
    uint8_t inputMask_;
    std::vector<double> voltages_;
    // Per input byte: outputs in bits 1 up, the pass bit with BiCM on in bit 0; -1 unknown.
    std::array<int16_t, 256> cache_;
    std::vector<Screened> screened_; // per input byte, cells with a loop only
};
