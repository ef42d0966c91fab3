// One cell of the chip under simulation: its netlist, its solver and the state it keeps
// between vectors.
#pragma once

#include "CellNetlist.h"
#include "DcSolver.h"

#include <array>
#include <cstdint>
#include <vector>

class CellSimulator {
  public:
    CellSimulator(int circuit, int cell, const ModelParameters& parameters);

    // Answer byte to one input byte: bit 0 the pass bit (1 while BiCM is off), bit 1 + k
    // output Yk. A cell without diffusion that can float answers from a per-byte cache.
    uint8_t answer(uint8_t input, bool bicmOn);

    // Solves one vector as answer() does, without the cache, and keeps its voltages.
    DcResult step(uint8_t input);

    // Node voltages per net of the last solved vector.
    const std::vector<double>& voltages() const { return voltages_; }
    const CellNetlist& cell() const { return cell_; }

  private:
    uint8_t answerByte(const DcResult& result, bool bicmOn) const;

    CellNetlist cell_;
    DcSolver solver_;
    double currentThreshold_;
    uint8_t inputMask_;
    std::vector<double> voltages_;
    // Per input byte: outputs in bits 1 up, the pass bit with BiCM on in bit 0; -1 unknown.
    std::array<int16_t, 256> cache_;
};
