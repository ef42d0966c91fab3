// One vector of a cell as a transient over the board's dwell time: the inputs move to their
// new levels along their edges, and every node group is integrated in time with every current
// the equations know (channel, subthreshold, junction), by implicit steps that grow
// geometrically from the edge under a local truncation-error test. A group at rest whose
// inputs do not change is skipped; a group whose inputs have settled leaves the stepping once
// it is at rest, or jumps to its operating point once that is provably where the dwell ends.
#pragma once

#include "CellEquations.h"
#include "ModelParameters.h"
#include "Newton.h"

#include <cmath>
#include <cstdint>
#include <vector>

// The tolerances of the transient, each pinned by a test.
struct TransientTolerances {
    // A step is accepted when no node's local truncation error (backward Euler: h^2/2 times
    // the node's second derivative, from the divided differences of the last steps) exceeds
    // truncationAbsolute plus truncationRelative times its voltage.
    double truncationAbsolute; // volts
    double truncationRelative;
    // A group whose nodes, at their present rate, would move less than this over a whole
    // dwell is at rest: it leaves the stepping, and the next vector skips it unless its
    // inputs change.
    double restVolts;
    // A group without feedback whose inputs have settled, whose last step moved no node by
    // more than settledVolts and whose operating point lies within settledVolts of it, ends
    // the dwell at that operating point when its slowest time constant (bounded by the
    // largest entry of G^-1 C 1) fits decayWidths times into the time left: the transient
    // would decay onto it to within e^-decayWidths.
    double settledVolts;
    double decayWidths;
    // After an edge the first step is firstStepShare of the edge; each step is at most
    // largestGrowth times the one before, so that steps are spaced logarithmically from it.
    double firstStepShare;
    double largestGrowth;

    // The truncation error a step may leave on a node at `volts`.
    double truncationAllowed(double volts) const {
        return truncationAbsolute + truncationRelative * std::fabs(volts);
    }
    bool truncationMet(double error, double volts) const {
        return std::fabs(error) <= truncationAllowed(volts);
    }
};

// 20 mV plus 0.2 % per step, some tens of millivolts over a transition (ngspice's own default
// test allows some seven times 0.1 % of a node's level per step; four times tighter cost a
// third more steps and moved no level the check reads by more than 10 mV);
// 10 uV of drift per dwell at rest (a thousand vectors move a resting node by at most 10 mV);
// an operating point within 10 mV and 20 time constants; first steps of 0.5 % of the edge,
// doubling at most.
inline constexpr TransientTolerances transientTolerances{2e-2, 2e-3, 1e-5, 1e-2, 20, 5e-3, 2.0};

// Bounds of one vector's transient: the shortest step before a failing step is taken as it
// stands, and the steps one vector may take (a loop that oscillates ends there and reads its
// last voltages).
inline constexpr double shortestStep = 1e-16; // seconds
inline constexpr int stepBudget = 20000;
// Newton steps per time step before the step is retaken shorter.
inline constexpr int newtonStepsPerTimeStep = 20;
// Newton within a time step stops at 10 uV plus 10 ppm: a thousandth of what the step's
// truncation test allows. Where the read-out is taken (the end of the dwell, an operating
// point, a group at rest) Newton goes on to newtonConvergence.
inline constexpr Convergence stepConvergence{1e-5, 1e-5};

// The state a cell keeps between vectors.
struct CellState {
    std::vector<double> voltages; // per net
    // Per group: at rest at the end of the last vector, and what it drew from vdd then.
    std::vector<bool> atRest;
    std::vector<double> supply;
    int lastInput = -1; // -1 at power-up: no vector applied yet
};

class DwellTransient {
  public:
    DwellTransient(const CellEquations& equations, const ModelParameters& parameters,
                   const TransientTolerances& tolerances = transientTolerances);

    // Power-up: every node at 0 V, no group at rest.
    CellState powerUp() const;

    // Applies `input` for one dwell from `state`, which it leaves at the end of the dwell.
    // The result's supply current is the one the last evaluation of each group drew.
    DcResult apply(uint8_t input, CellState& state) const;

    // Time steps taken (accepted and retaken) by the last apply(), for tests and benches.
    int lastSteps() const { return steps_; }

  private:
    // What came of trying a group's operating point: taken, not yet (the group is still
    // further from it than settledVolts), or not for this vector (no solution, or too slow).
    enum class Jump { done, notYet, never };

    // The step being tried and the accepted ones before it, for the truncation error.
    struct Steps {
        double h = 0, hPrev = 0, hOlder = 0;
        int history = 0; // accepted steps behind before_ (0: it was at rest), at most 2
    };

    // The largest ratio of a node's local truncation error to its tolerance over the step
    // from before_ to next_.
    double errorRatio(const std::vector<int>& groups, const Steps& steps) const;
    Jump tryOperatingPoint(int group, const StepConditions& dc, double timeLeft,
                           std::vector<double>& v, double* supply) const;
    double nodeRate(int node, double hPrev) const;
    double restRate(int group, double hPrev) const;
    // A group at rest: one backward-Euler step over the time left, then what it draws there.
    double restToEnd(int group, double timeLeft) const;
    void freeze(int group, std::vector<char>& frozen) const;

    const CellEquations& equations_;
    GroupNewton newton_;
    TransientTolerances tolerances_;
    double dwell_, edge_;
    std::vector<std::vector<int>> gateGroups_; // per group: the groups on its gates
    // Scratch of one apply().
    mutable std::vector<double> before_, previous_, older_, next_, levels_, from_, to_, jacobian_;
    mutable std::vector<std::vector<double>> frozenGates_; // per group: its gates when frozen
    mutable std::vector<char> ramps_; // per group: one of its drivers ramps in this vector
    mutable DenseSystem system_;
    mutable int steps_ = 0;
};
