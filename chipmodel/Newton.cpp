/*
 * Solves one node group by repeated linearization: each step assembles the equations at the
 * present voltages, solves for the moves and applies them, clamped, to the caller's vector.
 */
#include "Newton.h"

#include "LinearSolve.h"

#include <algorithm>

int GroupNewton::solve(int groupNumber, const StepConditions& conditions, std::vector<double>& v,
                       int maxSteps, const Convergence& convergence) const {
    const NodeGroup& group = equations_.plan().groups[static_cast<size_t>(groupNumber)];
    size_t n = group.nodes.size();
    const bool linear = group.mos.empty();
    const double vdd = equations_.vdd();
    // At 2 V a step, a node going from 0 to 5 V needs at least three moves and a fourth step to
    // confirm convergence; a linear group gets the full swing at once.
    const double limit = linear ? vdd : newtonStepLimit;
    for (int step = 0; step < maxSteps; ++step) {
        equations_.assemble(groupNumber, conditions, v, system_);
        solveDense(system_.matrix, system_.rhs, n);
        bool converged = true;
        for (size_t i = 0; i < n; ++i) {
            double& value = v[static_cast<size_t>(group.nodes[i])];
            double next = std::clamp(value + std::clamp(system_.rhs[i], -limit, limit),
                                     -railMargin, vdd + railMargin);
            converged = converged && convergence.met(next - value, next);
            value = next;
        }
        if (converged || linear) {
            return step + 1;
        }
    }
    return -1;
}
