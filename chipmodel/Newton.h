// Newton's method on the voltages of one node group.
#pragma once

#include "CellEquations.h"

#include <cmath>
#include <vector>

// A Newton step has converged when no node moved more than `absolute` plus `relative` times
// its voltage.
struct Convergence {
    double absolute; // volts
    double relative;

    bool met(double step, double volts) const {
        return std::fabs(step) <= absolute + relative * std::fabs(volts);
    }
};

// 1 uV plus 1 ppm: a thousand times finer than the millivolts that separate the levels the
// model reads (thresholds, charge shares), and some hundred times above the rounding of a
// 5 V node in the elimination.
inline constexpr Convergence newtonConvergence{1e-6, 1e-6};
// Largest move of a node in one step, so that one stiff node cannot stall the rest.
inline constexpr double newtonStepLimit = 2.0; // volts
// How far beyond a rail an iterate may go. Nothing in a cell drives a node past a rail, but a
// node the rail's device holds carries its leakage through a drop of some 1e-10 V, and a time
// step's extrapolation may ask for a little more: a clamp at the rail itself would stop both.
inline constexpr double railMargin = 0.5; // volts

class GroupNewton {
  public:
    explicit GroupNewton(const CellEquations& equations) : equations_(equations) {}

    // Newton steps on group `group` from `v` until converged (returns the steps taken) or
    // `maxSteps` steps (returns -1, `v` at the last step). Every node stays within railMargin of 0 V and
    // vdd. A group without transistors is linear: one unlimited step lands on its solution.
    int solve(int group, const StepConditions& conditions, std::vector<double>& v,
              int maxSteps, const Convergence& convergence = newtonConvergence) const;

    const CellEquations& equations() const { return equations_; }

  private:
    const CellEquations& equations_;
    mutable DenseSystem system_;
};
