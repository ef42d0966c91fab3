#include "DwellTransient.h"

#include "LinearSolve.h"

#include <algorithm>
#include <cmath>

namespace {

// Accepted steps between two tries of one step to the end of the dwell.
constexpr int endTryInterval = 4;

// Newton steps of an operating-point solve before it gives up (the transient goes on): a group
// within settledVolts of its operating point needs two or three.
constexpr int operatingPointSteps = 10;

} // namespace

DwellTransient::DwellTransient(const CellEquations& equations, const ModelParameters& parameters,
                               const TransientTolerances& tolerances)
    : equations_(equations), newton_(equations), tolerances_(tolerances),
      dwell_(parameters.dwellTime), edge_(parameters.inputEdgeTime) {
    const GroupPlan& plan = equations_.plan();
    gateGroups_.resize(plan.groups.size());
    frozenGates_.resize(plan.groups.size());
    for (size_t g = 0; g < plan.groups.size(); ++g) {
        for (int node : plan.groups[g].gates) {
            int other = plan.groupOf[static_cast<size_t>(node)];
            std::vector<int>& list = gateGroups_[g];
            if (other >= 0 && other != static_cast<int>(g) &&
                std::find(list.begin(), list.end(), other) == list.end()) {
                list.push_back(other);
            }
        }
        frozenGates_[g].resize(plan.groups[g].gates.size());
    }
}

CellState DwellTransient::powerUp() const {
    size_t groups = equations_.plan().groups.size();
    return CellState{equations_.powerUpVoltages(), std::vector<bool>(groups, false),
                     std::vector<double>(groups, 0.0), -1};
}

double DwellTransient::errorRatio(const std::vector<int>& groups, const Steps& steps) const {
    double ratio = 0;
    const GroupPlan& plan = equations_.plan();
    const double h = steps.h, h1 = steps.hPrev, h2 = steps.hOlder;
    for (int g : groups) {
        for (int node : plan.groups[static_cast<size_t>(g)].nodes) {
            if (equations_.capacitance(node) == 0) {
                continue; // a stub follows its neighbours
            }
            size_t n = static_cast<size_t>(node);
            double slope = (next_[n] - before_[n]) / h;
            double error = 0;
            if (steps.history == 0) {
                // The node was at rest before the step.
                error = std::fabs(slope) * h / 2;
            } else if (steps.history == 1) {
                // Backward Euler's h^2/2 x'', from the second divided difference.
                double previousSlope = (before_[n] - previous_[n]) / h1;
                error = h * h * std::fabs(slope - previousSlope) / (h + h1);
            } else {
                // The second-order backward difference's h^2 (h + h1)^2 / (6 (2h + h1)) x''',
                // x''' from the third divided difference (6 times it).
                double previousSlope = (before_[n] - previous_[n]) / h1;
                double olderSlope = (previous_[n] - older_[n]) / h2;
                double second = (slope - previousSlope) / (h + h1);
                double olderSecond = (previousSlope - olderSlope) / (h1 + h2);
                double third = (second - olderSecond) / (h + h1 + h2);
                error = h * h * (h + h1) * (h + h1) * std::fabs(third) / (2 * h + h1);
            }
            ratio = std::max(ratio, error / tolerances_.truncationAllowed(next_[n]));
        }
    }
    return ratio;
}

double DwellTransient::nodeRate(int node, double hPrev) const {
    size_t n = static_cast<size_t>(node);
    return hPrev > 0 ? std::fabs(before_[n] - previous_[n]) / hPrev : 0;
}

double DwellTransient::restRate(int group, double hPrev) const {
    double rate = 0;
    for (int node : equations_.plan().groups[static_cast<size_t>(group)].nodes) {
        if (equations_.capacitance(node) > 0) {
            rate = std::max(rate, nodeRate(node, hPrev));
        }
    }
    return rate;
}

DwellTransient::Jump DwellTransient::tryOperatingPoint(int group, const StepConditions& dc,
                                                       double timeLeft, std::vector<double>& v,
                                                       double* supply) const {
    const NodeGroup& nodes = equations_.plan().groups[static_cast<size_t>(group)];
    next_ = v;
    if (newton_.solve(group, dc, next_, operatingPointSteps) < 0) {
        return Jump::never;
    }
    for (int node : nodes.nodes) {
        size_t n = static_cast<size_t>(node);
        if (std::fabs(next_[n] - v[n]) > tolerances_.settledVolts) {
            return Jump::notYet;
        }
    }
    // Slowest time constant: the largest entry of G^-1 C 1 at the operating point (for the
    // M-matrix of a group without feedback it bounds C^-1 G's slowest mode).
    equations_.assemble(group, dc, next_, system_);
    double drawn = system_.supply;
    const size_t n = nodes.nodes.size();
    for (size_t i = 0; i < n; ++i) {
        system_.rhs[i] = equations_.capacitance(nodes.nodes[i]);
    }
    jacobian_ = system_.matrix;
    solveDense(system_.matrix, system_.rhs, n);
    // A node nothing holds (a singular column, left at 0 by the solve) has no time constant
    // the dwell could bound: the product shows it.
    double slowest = 0;
    for (size_t i = 0; i < n; ++i) {
        double product = 0;
        for (size_t k = 0; k < n; ++k) {
            product += jacobian_[i * n + k] * system_.rhs[k];
        }
        double capacitance = equations_.capacitance(nodes.nodes[i]);
        if (!(std::fabs(product - capacitance) <= 1e-6 * unitCapacitance)) {
            return Jump::never;
        }
        slowest = std::max(slowest, std::fabs(system_.rhs[i]));
    }
    if (!(slowest * tolerances_.decayWidths <= timeLeft)) {
        return Jump::never; // the time left only shrinks
    }
    for (int node : nodes.nodes) {
        v[static_cast<size_t>(node)] = next_[static_cast<size_t>(node)];
    }
    *supply = drawn;
    return Jump::done;
}

double DwellTransient::restToEnd(int group, double timeLeft) const {
    const StepConditions toEnd{levels_.data(), &before_, 1.0 / timeLeft};
    next_ = before_;
    if (newton_.solve(group, toEnd, next_, newtonStepsPerTimeStep) > 0) {
        for (int node : equations_.plan().groups[static_cast<size_t>(group)].nodes) {
            before_[static_cast<size_t>(node)] = next_[static_cast<size_t>(node)];
        }
    }
    // The capacitances' term (C / h times the step) is no current from vdd.
    const StepConditions at{levels_.data(), &previous_, 1.0 / timeLeft};
    equations_.assemble(group, at, before_, system_);
    return system_.supply;
}

void DwellTransient::freeze(int group, std::vector<char>& frozen) const {
    size_t index = static_cast<size_t>(group);
    frozen[index] = 1;
    const NodeGroup& nodes = equations_.plan().groups[index];
    // From here the group stands still: its history says so too.
    for (int node : nodes.nodes) {
        size_t n = static_cast<size_t>(node);
        previous_[n] = older_[n] = before_[n];
    }
    for (size_t k = 0; k < nodes.gates.size(); ++k) {
        frozenGates_[index][k] = before_[static_cast<size_t>(nodes.gates[k])];
    }
}

DcResult DwellTransient::apply(uint8_t input, CellState& state) const {
    const GroupPlan& plan = equations_.plan();
    const size_t groupCount = plan.groups.size();
    std::vector<double>& v = state.voltages;
    equations_.fixLevels(v);
    to_ = equations_.driverLevels(input);
    const bool powerUp = state.lastInput < 0;
    from_ = powerUp ? to_ : equations_.driverLevels(static_cast<uint8_t>(state.lastInput));
    const double edge = from_ != to_ ? edge_ : 0;
    state.lastInput = input;
    steps_ = 0;

    // Which groups move: those whose drivers change, those downstream of a moving group, and
    // those not yet at rest.
    std::vector<char> active(groupCount, 0), frozen(groupCount, 0), slow(groupCount, 0);
    ramps_.assign(groupCount, 0);
    for (size_t g = 0; g < groupCount; ++g) {
        bool moves = !state.atRest[g];
        for (int bit : plan.groups[g].inputs) {
            ramps_[g] = ramps_[g] || from_[static_cast<size_t>(bit)] != to_[static_cast<size_t>(bit)];
        }
        moves = moves || ramps_[g];
        for (int other : gateGroups_[g]) {
            moves = moves || active[static_cast<size_t>(other)];
        }
        active[g] = moves;
    }
    std::vector<int> working;
    auto gather = [&] {
        working.clear();
        for (size_t g = 0; g < groupCount; ++g) {
            if (active[g] && !frozen[g]) {
                working.push_back(static_cast<int>(g));
            }
        }
    };
    gather();
    bool converged = true;
    double t = 0;
    double h = tolerances_.firstStepShare * (edge > 0 || powerUp ? edge_ : dwell_);
    Steps steps;
    bool settled = false;            // every working group's inputs have settled
    int sinceEndTry = endTryInterval; // accepted steps since the last try of a step to the end
    levels_ = to_;
    before_ = v;
    previous_ = v;
    older_ = v;
    while (!working.empty() && t < dwell_) {
        if (++steps_ > stepBudget) {
            converged = false;
            break;
        }
        double step = std::min(h, dwell_ - t);
        // Once every input has settled, what still moves may drift smoothly to the end of the
        // dwell: one backward-Euler step there, if its truncation error passes.
        const bool toEnd = settled && sinceEndTry >= endTryInterval && step < dwell_ - t;
        if (toEnd) {
            step = dwell_ - t;
            sinceEndTry = 0;
        }
        bool clipped = false;
        if (t < edge && t + step > edge) {
            step = edge - t;
            clipped = true;
        } else if (t < edge && t + 2 * step > edge) {
            step = (edge - t) / 2; // no sliver of a step before the edge ends
        }
        const double along = edge > 0 ? std::min((t + step) / edge, 1.0) : 1.0;
        for (size_t bit = 0; bit < levels_.size(); ++bit) {
            levels_[bit] = from_[bit] + (to_[bit] - from_[bit]) * along;
        }
        StepConditions conditions{levels_.data(), &before_, 1.0 / step};
        if (steps.history >= 1 && !toEnd) {
            const double ratio = step / steps.hPrev;
            conditions.earlier = &previous_;
            conditions.a0 = (1 + 2 * ratio) / (1 + ratio);
            conditions.a1 = -(1 + ratio);
            conditions.a2 = ratio * ratio / (1 + ratio);
        }
        // Newton starts from the line through the last two points, clamped to the rails.
        next_ = before_;
        if (steps.history >= 1) {
            const double ahead = step / steps.hPrev;
            const double vdd = equations_.vdd();
            for (int g : working) {
                for (int node : plan.groups[static_cast<size_t>(g)].nodes) {
                    size_t n = static_cast<size_t>(node);
                    next_[n] = std::clamp(before_[n] + (before_[n] - previous_[n]) * ahead, 0.0, vdd);
                }
            }
        }
        bool solved = true;
        for (int g : working) {
            if (newton_.solve(g, conditions, next_, newtonStepsPerTimeStep, stepConvergence) < 0) {
                solved = false;
                break;
            }
        }
        if (!solved && step > shortestStep) {
            h = step / 8;
            continue;
        }
        if (!solved && toEnd) {
            continue; // back to the usual steps
        }
        converged = converged && solved;
        steps.h = step;
        Steps asTaken = steps;
        if (toEnd) {
            asTaken.history = std::min(asTaken.history, 1); // a backward-Euler step
        }
        const double ratio = errorRatio(working, asTaken);
        if (toEnd && ratio > 1) {
            continue;
        }
        const double order = steps.history >= 2 ? 2 : 1;
        if (ratio > 1 && step > shortestStep) {
            h = step * std::max(0.1, 0.9 * std::pow(ratio, -1 / (order + 1)));
            continue;
        }
        // Accepted: older_ <- previous_ <- before_ <- next_.
        older_.swap(previous_);
        previous_.swap(before_);
        before_.swap(next_);
        steps.hOlder = steps.hPrev;
        steps.hPrev = step;
        steps.history = std::min(steps.history + 1, 2);
        t += step;
        const double growth = ratio > 0 ? std::min(tolerances_.largestGrowth,
                                                   0.9 * std::pow(ratio, -1 / (order + 1)))
                                        : tolerances_.largestGrowth;
        h = clipped ? h : step * growth;
        ++sinceEndTry;
        const bool ramping = t < edge;
        const double hPrev = steps.hPrev;
        // A frozen group whose gates moved after all steps again, from where it stands.
        bool regathered = false;
        for (size_t g = 0; g < groupCount; ++g) {
            if (!frozen[g]) {
                continue;
            }
            const std::vector<int>& gates = plan.groups[g].gates;
            for (size_t k = 0; k < gates.size(); ++k) {
                double moved = before_[static_cast<size_t>(gates[k])] - frozenGates_[g][k];
                if (std::fabs(moved) > tolerances_.truncationAbsolute) {
                    frozen[g] = slow[g] = 0;
                    regathered = true;
                    break;
                }
            }
        }
        // Groups whose gates have settled and whose drivers do not ramp leave the stepping once
        // at rest, or once the dwell provably ends at their operating point.
        const StepConditions operatingPoint{to_.data(), nullptr, 0};
        bool left = false;
        settled = !ramping;
        for (int g : working) {
            size_t index = static_cast<size_t>(g);
            if (frozen[index] || (ramping && ramps_[index])) {
                continue;
            }
            bool gatesSettled = true;
            for (int node : plan.groups[index].gates) {
                size_t other = static_cast<size_t>(plan.groupOf[static_cast<size_t>(node)]);
                gatesSettled = gatesSettled && (!active[other] || frozen[other] ||
                                                nodeRate(node, hPrev) * dwell_ <=
                                                    tolerances_.restVolts);
            }
            if (!gatesSettled) {
                settled = false;
                continue;
            }
            double rate = restRate(g, hPrev);
            if (rate * dwell_ <= tolerances_.restVolts) {
                // At rest: one backward-Euler step to the end of the dwell puts what still
                // decays (a driven node some 1e-10 V from its balance, which is a junction's
                // whole leakage through an on transistor) where the dwell leaves it, and its
                // evaluation there is the read-out.
                state.supply[index] = restToEnd(g, dwell_ - t);
                freeze(g, frozen);
                left = true;
                continue;
            }
            const NodeGroup& group = plan.groups[index];
            // Worth a try once the last step moved the group by a tenth of settledVolts at most.
            if (slow[index] || group.feedback || equations_.hasStub(g) ||
                rate * hPrev > tolerances_.settledVolts / 10) {
                continue;
            }
            double supply = 0;
            Jump jump = tryOperatingPoint(g, operatingPoint, dwell_ - t, before_, &supply);
            if (jump == Jump::done) {
                state.supply[index] = supply;
                freeze(g, frozen);
                left = true;
            }
            slow[index] = jump == Jump::never; // it keeps stepping to the end of the dwell
        }
        if (left || regathered) {
            gather();
        }
    }
    // Groups that ran to the end of the dwell: the last step taken again as backward Euler to
    // the read-out's precision, and its evaluation is the read-out.
    for (int g : working) {
        size_t index = static_cast<size_t>(g);
        if (steps.history > 0) {
            const StepConditions last{levels_.data(), &previous_, 1.0 / steps.hPrev};
            newton_.solve(g, last, before_, newtonStepsPerTimeStep);
            equations_.assemble(g, last, before_, system_);
            state.supply[index] = system_.supply;
            state.atRest[index] = restRate(g, steps.hPrev) * dwell_ <= tolerances_.restVolts;
        }
    }
    v = before_;
    for (size_t g = 0; g < groupCount; ++g) {
        if (frozen[g]) {
            state.atRest[g] = true;
        }
    }
    DcResult result;
    result.outputs = equations_.outputsAt(v);
    result.supplyCurrent = equations_.railSupply(v);
    for (double drawn : state.supply) {
        result.supplyCurrent += drawn;
    }
    result.converged = converged;
    return result;
}
