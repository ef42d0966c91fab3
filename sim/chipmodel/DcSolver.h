// DC operating point of one cell for one input byte: Newton iteration on the node voltages,
// one group of channel-connected nodes at a time in signal order. Where a short closes a loop,
// time steps from power-up first choose which of its operating points the cell reaches.
#pragma once

#include "CellNetlist.h"
#include "ModelParameters.h"
#include "Mosfet.h"

#include <cstdint>
#include <vector>

struct DcResult {
    uint8_t outputs = 0;      // bit k = output Yk above vdd / 2
    double supplyCurrent = 0; // drawn from vdd, input drivers included, amperes
    bool converged = true;    // false when some group ended at the step bound
};

class DcSolver {
  public:
    DcSolver(const CellNetlist& cell, const ModelParameters& parameters);

    // Voltages after power-up: every node at 0 V, rails and fixed nets at their level.
    std::vector<double> powerUpVoltages() const;

    // Solves for one input byte. `voltages` (one per net) holds the previous operating point
    // on entry: a node group without a DC path keeps that charge. On return it holds the new
    // operating point.
    DcResult solve(uint8_t input, std::vector<double>& voltages) const;

    // Solves one input byte as the cell settles after power-up with the byte applied: a cell
    // whose short closes a feedback loop can hold two operating points, and it ends in the one
    // its node capacitances charge into from 0 V. `voltages` holds the operating point on
    // return. Where plain Newton from 0 V and from vdd and a coarse rise all end in the same
    // operating point, that one is the answer; elsewhere the full rise decides.
    DcResult solveFromPowerUp(uint8_t input, std::vector<double>& voltages) const;

    // True when some group has feedback, so that solveFromPowerUp may follow the rise.
    bool hasFeedback() const { return !risingGroups_.empty(); }

    // How the rise from power-up steps in time: the first step, the largest change of a node
    // in one step (or it is retaken 4 times shorter), the change below which the next step is
    // `growth` times longer, and the step and change that find the cell at rest.
    struct RiseSteps {
        double first, largestChange, smallChange, growth, resting, restingChange;
        int maxSteps;
    };

  private:
    struct Mos {
        int drain, gate, source;
        MosfetModel model;
    };
    struct Link {
        int a, b;
        double conductance;
    };
    // Channel-connected nodes solved together; a group with feedback through gates is one.
    struct Group {
        std::vector<int> nodes;
        std::vector<int> mos;
        std::vector<int> links;
        std::vector<int> inputs; // input bits whose driver sits on a node of the group
        std::vector<int> gates;  // solved nodes of other groups on the gates of its transistors
        bool feedback = false;   // a node of the group drives one of its own gates
    };
    // A group's solution for one pattern of its inputs, the starting point the next time that
    // pattern comes.
    struct WarmStart {
        uint64_t key = 0;
        bool used = false;
        std::vector<double> voltages;
    };
    static constexpr size_t warmStartSlots = 32;

    void buildGroups();
    // Residual currents of a group into rhs_ (negated) and their derivatives into matrix_;
    // returns the sum of the squared residuals.
    // `settling` is a conductance from every node to anchor_, 0 for the plain DC problem;
    // `holdScale` multiplies each node's hold conductance to `held` (1 for the DC problem,
    // larger in a time step, where it stands for the node's capacitance).
    double assemble(const Group& group, uint8_t input, const std::vector<double>& v,
                    const std::vector<double>& held, double settling, double holdScale) const;
    // Newton steps until converged (returns the steps taken) or maxSteps (returns -1).
    int newton(const Group& group, uint8_t input, std::vector<double>& v,
               const std::vector<double>& held, double settling, double holdScale,
               int maxSteps) const;
    // The damped fallback: restarts from the previous voltages and settles step by step.
    bool settle(const Group& group, uint8_t input, std::vector<double>& v,
                const std::vector<double>& held) const;
    // Backward-Euler time steps from the power-up voltages in `v` until the cell is at rest;
    // false when it is still moving at the step bound.
    bool riseFromPowerUp(uint8_t input, std::vector<double>& v, const RiseSteps& steps) const;
    // True when two solves of one byte ended in the same operating point.
    bool sameOperatingPoint(const DcResult& a, const std::vector<double>& va, const DcResult& b,
                            const std::vector<double>& vb) const;
    int driverRail(uint8_t input, size_t bit) const;
    uint64_t inputPattern(const Group& group, uint8_t input, const std::vector<double>& v) const;

    double vdd_;
    double driverConductance_;
    std::vector<int> nodeOf_;        // per net: node whose voltage it has (ties go to a rail)
    std::vector<double> fixedLevel_; // per node: volts when fixed, negative when solved
    std::vector<double> holdConductance_;
    std::vector<Mos> mos_;
    std::vector<Link> links_;
    std::vector<int> inputNodes_;
    std::vector<int> outputNodes_;
    std::vector<Group> groups_;      // in solving order
    std::vector<int> risingGroups_;  // feedback groups and those they depend on, in order
    std::vector<int> groupOf_;       // per node, -1 when fixed
    std::vector<int> localIndex_;    // per node, its place in its group
    std::vector<int> comparedNodes_; // solved nodes on a gate or an output
    mutable std::vector<double> matrix_;
    mutable std::vector<double> rhs_;
    mutable std::vector<double> anchor_;
    mutable std::vector<double> held_; // the previous vector's voltages during a solve
    mutable std::vector<double> otherStart_;
    bool warmStarting_;                                      // sequential cells only, see solve()
    mutable std::vector<std::vector<WarmStart>> warmStarts_; // per group
};
