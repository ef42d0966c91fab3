#include "DcSolver.h"

#include "DampedSettle.h"
#include "OperatingPoint.h"
#include "TransientRise.h"

#include <cmath>

namespace {

constexpr int plainSteps = 40;
constexpr double quietMove = 1e-6;        // volts
constexpr double gatePatternStep = 100.0; // per volt: a warm start's gate pattern is 10 mV wide

} // namespace

DcSolver::DcSolver(const CellNetlist& cell, const ModelParameters& parameters)
    : equations_(cell, parameters), newton_(equations_), warmStarting_(cell.sequential) {
    const GroupPlan& plan = equations_.plan();
    warmStarts_.assign(plan.groups.size(), std::vector<WarmStart>(warmStartSlots));
    // What tells two operating points apart: the nodes on gates and the outputs. Floating
    // stack nodes keep their start, which neither an output nor the supply sees.
    std::vector<bool> compared(equations_.nodeCount(), false);
    for (const CellEquations::Mos& m : equations_.mos()) {
        compared[static_cast<size_t>(m.gate)] = true;
    }
    for (int node : equations_.outputNodes()) {
        compared[static_cast<size_t>(node)] = true;
    }
    for (size_t node = 0; node < compared.size(); ++node) {
        if (compared[node] && plan.groupOf[node] >= 0) {
            comparedNodes_.push_back(static_cast<int>(node));
        }
    }
}

uint64_t DcSolver::inputPattern(const NodeGroup& group, uint8_t input,
                                const std::vector<double>& v) const {
    uint64_t hash = 1469598103934665603ull;
    auto mix = [&](uint64_t value) { hash = (hash ^ value) * 1099511628211ull; };
    for (int bit : group.inputs) {
        mix(static_cast<uint64_t>((input >> bit) & 1));
    }
    // To 10 mV: the pattern only chooses a starting point, and the group's solution is unique
    // (no feedback inside it, see solve()), so Newton ends at the same operating point within
    // its convergence test from any start near it. A gate that holds floating charge wanders
    // by millivolts from vector to vector; a finer pattern would miss the start it has.
    for (int node : group.gates) {
        mix(static_cast<uint64_t>(std::lround(v[static_cast<size_t>(node)] * gatePatternStep)));
    }
    return hash;
}

DcResult DcSolver::solve(uint8_t input, std::vector<double>& voltages) const {
    std::vector<double>& v = voltages;
    equations_.fixLevels(v);
    held_ = v;
    const GroupPlan& plan = equations_.plan();
    const StepConditions conditions{input, &held_};
    const StepConditions quiescent{input, &settled_};
    bool converged = true;
    for (size_t g = 0; g < plan.groups.size(); ++g) {
        const NodeGroup& group = plan.groups[g];
        // A sequential cell starts a group from its solution the last time its inputs looked
        // like this: only its floating charge differs, and that takes a step or two. Without
        // feedback inside the group the solution is unique, so the start does not change it;
        // with feedback the previous voltages stay the start, as the circuit's history.
        WarmStart* slot = nullptr;
        uint64_t key = 0;
        if (warmStarting_ && !group.feedback) {
            key = inputPattern(group, input, v);
            slot = &warmStarts_[g][key % warmStartSlots];
            if (slot->used && slot->key == key) {
                for (size_t i = 0; i < group.nodes.size(); ++i) {
                    v[static_cast<size_t>(group.nodes[i])] = slot->voltages[i];
                }
            }
        }
        const int number = static_cast<int>(g);
        bool groupConverged = newton_.solve(number, conditions, v, plainSteps) > 0 ||
                              settleGroup(newton_, number, input, v, held_);
        converged = converged && groupConverged;
        if (slot != nullptr && groupConverged) {
            slot->key = key;
            slot->used = true;
            slot->voltages.resize(group.nodes.size());
            for (size_t i = 0; i < group.nodes.size(); ++i) {
                slot->voltages[i] = v[static_cast<size_t>(group.nodes[i])];
            }
        }
    }
    // The hold conductances stand for the node capacitances over the board's settle time, so
    // the first solve still carries the currents that charged them. A second step from where
    // it ended lets them die away: the supply current read is the quiescent one, and a node
    // without a DC path keeps its charge.
    // A group that did not move carries no such current (1 uV over a hold conductance is some
    // 1e-16 A) and is left as it is.
    settled_ = v;
    for (size_t g = 0; g < plan.groups.size(); ++g) {
        bool moved = false;
        for (int node : plan.groups[g].nodes) {
            size_t n = static_cast<size_t>(node);
            moved = moved || std::fabs(v[n] - held_[n]) > quietMove;
        }
        if (moved && newton_.solve(static_cast<int>(g), quiescent, v, plainSteps) < 0) {
            for (int node : plan.groups[g].nodes) {
                v[static_cast<size_t>(node)] = settled_[static_cast<size_t>(node)];
            }
        }
    }
    DcResult result = equations_.read(input, v);
    result.converged = converged;
    return result;
}

bool DcSolver::screen(uint8_t input, std::vector<double>& voltages, DcResult& result) const {
    voltages = powerUpVoltages();
    result = solve(input, voltages);
    if (!hasFeedback()) {
        return true;
    }
    // A loop rarely has two operating points for a byte: plain Newton from both ends of the
    // supply and a coarse rise then all land on the one it has.
    std::vector<double> other = powerUpVoltages();
    for (size_t node = 0; node < other.size(); ++node) {
        if (equations_.plan().groupOf[node] >= 0) {
            other[node] = equations_.vdd();
        }
    }
    DcResult fromHigh = solve(input, other);
    if (!sameOperatingPoint(result, voltages, fromHigh, other, comparedNodes_)) {
        return false;
    }
    other = powerUpVoltages();
    if (!riseToRest(newton_, input, other, quickRise)) {
        return false;
    }
    DcResult afterQuickRise = solve(input, other);
    return sameOperatingPoint(result, voltages, afterQuickRise, other, comparedNodes_);
}

DcResult DcSolver::riseFrom(uint8_t input, std::vector<double>& voltages) const {
    riseToRest(newton_, input, voltages, fullRise);
    return solve(input, voltages);
}

DcResult DcSolver::solveFromPowerUp(uint8_t input, std::vector<double>& voltages) const {
    DcResult result;
    if (screen(input, voltages, result)) {
        return result;
    }
    voltages = powerUpVoltages();
    return riseFrom(input, voltages);
}
