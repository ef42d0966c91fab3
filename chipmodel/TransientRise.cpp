#include "TransientRise.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double longestTimeStep = 1e-6;
constexpr int timeStepNewtonSteps = 20;

} // namespace

bool riseToRest(const GroupNewton& newton, uint8_t input, std::vector<double>& v,
                const RiseSteps& steps) {
    // Over a step h each node's capacitance acts as a conductance C / h to where the node stood
    // before the step. Groups only see each other through gates, which draw no current, so
    // solving them in signal order solves the whole step, and the groups downstream of every
    // feedback group can wait for the final DC solve. The step lengthens while the nodes move
    // little; a loop that never comes to rest ends at the step bound.
    const CellEquations& equations = newton.equations();
    std::vector<double> before = v;
    double h = steps.first;
    double lastChange = equations.vdd();
    for (int step = 0; step < steps.maxSteps; ++step) {
        StepConditions conditions{input, &before, 1.0 + unitCapacitance / (holdPerTerminal * h)};
        bool converged = true;
        for (int g : equations.plan().rising) {
            if (newton.solve(g, conditions, v, timeStepNewtonSteps) < 0) {
                converged = false;
                break;
            }
        }
        double change = 0;
        for (size_t node = 0; node < v.size() && converged; ++node) {
            change = std::max(change, std::fabs(v[node] - before[node]));
        }
        if (!converged || change > steps.largestChange) {
            v = before;
            h /= 4;
            continue;
        }
        before = v;
        if (h >= steps.resting && change < steps.restingChange && change < lastChange) {
            return true;
        }
        lastChange = change;
        if (change < steps.smallChange) {
            h = std::min(steps.growth * h, longestTimeStep);
        }
    }
    return false;
}
