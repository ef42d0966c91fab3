// DC operating point of one cell for one input byte: Newton iteration on the node voltages,
// one group of channel-connected nodes at a time in signal order, with the damped fallback
// where Newton fails. Where a short closes a loop, a byte can have several operating points;
// time steps from the cell's state then choose the one it reaches.
#pragma once

#include "CellEquations.h"
#include "CellNetlist.h"
#include "ModelParameters.h"
#include "Newton.h"

#include <cstdint>
#include <vector>

class DcSolver {
  public:
    DcSolver(const CellNetlist& cell, const ModelParameters& parameters);

    // Voltages after power-up: every node at 0 V, rails and fixed nets at their level.
    std::vector<double> powerUpVoltages() const { return equations_.powerUpVoltages(); }

    // Solves for one input byte. `voltages` (one per net) holds the previous operating point
    // on entry: a node group without a DC path keeps that charge. On return it holds the new
    // operating point.
    DcResult solve(uint8_t input, std::vector<double>& voltages) const;

    // Whether the byte has one operating point, as far as plain Newton from 0 V and from vdd
    // and a coarse rise from power-up show: all three end in the same point. When they do,
    // `voltages` and `result` hold it.
    bool screen(uint8_t input, std::vector<double>& voltages, DcResult& result) const;

    // The operating point the cell reaches from the state in `voltages` with the byte applied:
    // a rise in time of the groups that decide a loop, then the DC solve.
    DcResult riseFrom(uint8_t input, std::vector<double>& voltages) const;

    // Solves one byte as the cell settles after power-up with the byte applied: the screened
    // point where the byte has one, else the rise from power-up.
    DcResult solveFromPowerUp(uint8_t input, std::vector<double>& voltages) const;

    // True when some group has feedback, so that a byte may have several operating points.
    bool hasFeedback() const { return !equations_.plan().rising.empty(); }

  private:
    // A group's solution for one pattern of its inputs, the starting point the next time that
    // pattern comes.
    struct WarmStart {
        uint64_t key = 0;
        bool used = false;
        std::vector<double> voltages;
    };
    static constexpr size_t warmStartSlots = 32;

    uint64_t inputPattern(const NodeGroup& group, uint8_t input,
                          const std::vector<double>& v) const;

    CellEquations equations_;
    GroupNewton newton_;
    std::vector<int> comparedNodes_;      // solved nodes on a gate or an output
    mutable std::vector<double> held_;    // the previous vector's voltages during a solve
    mutable std::vector<double> settled_; // the first settle's voltages, for the second
    bool warmStarting_;                   // sequential cells only, see solve()
    mutable std::vector<std::vector<WarmStart>> warmStarts_; // per group
};
