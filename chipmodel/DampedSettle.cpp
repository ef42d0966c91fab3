#include "DampedSettle.h"

#include <algorithm>

namespace {

constexpr double firstSettling = 1e-3; // siemens, the first anchor conductance
constexpr int stepsPerTry = 12;

} // namespace

bool settleGroup(const GroupNewton& newton, int groupNumber, uint8_t input, std::vector<double>& v,
                 const std::vector<double>& held) {
    const NodeGroup& group = newton.equations().plan().groups[static_cast<size_t>(groupNumber)];
    size_t n = group.nodes.size();
    std::vector<double> anchor(n), saved(n);
    for (size_t i = 0; i < n; ++i) {
        v[static_cast<size_t>(group.nodes[i])] = anchor[i] =
            held[static_cast<size_t>(group.nodes[i])];
    }
    // The conductance to the anchor is loosened by 4 after each converged step and tightened
    // by 8 after a failed one, so the group settles as a circuit would from its previous state.
    StepConditions conditions{input, &held, 1.0, firstSettling, &anchor};
    int budget = settleStepBudget;
    while (budget > 0) {
        for (size_t i = 0; i < n; ++i) {
            saved[i] = v[static_cast<size_t>(group.nodes[i])];
        }
        int used = newton.solve(groupNumber, conditions, v, std::min(budget, stepsPerTry));
        budget -= used > 0 ? used : std::min(budget, stepsPerTry);
        if (used < 0) {
            for (size_t i = 0; i < n; ++i) {
                v[static_cast<size_t>(group.nodes[i])] = saved[i];
            }
            conditions.settling = std::min(conditions.settling * 8, 1.0);
            continue;
        }
        if (conditions.settling == 0) {
            return true;
        }
        for (size_t i = 0; i < n; ++i) {
            anchor[i] = v[static_cast<size_t>(group.nodes[i])];
        }
        conditions.settling = conditions.settling < 1e-12 ? 0 : conditions.settling / 4;
    }
    return false;
}
