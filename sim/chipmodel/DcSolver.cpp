#include "DcSolver.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>

namespace {

// Conductance that ties a node to its previous voltage, per unit of capacitance. Far below any
// DC path, so it only decides the voltage of nodes that have none (and shares charge in
// proportion to capacitance where such nodes meet).
constexpr double holdPerTerminal = 1e-10;
constexpr double convergedStep = 1e-6; // volts
constexpr int plainSteps = 40;
constexpr int fallbackSteps = 300;
constexpr double stepLimit = 2.0; // volts

// The rise from power-up: each node carries this much capacitance per terminal. Only the
// ratios between nodes shape the path, so the value sets the time scale and nothing else.
constexpr double unitCapacitance = 10e-15; // farads
constexpr double longestTimeStep = 1e-6;
constexpr int timeStepNewtonSteps = 20;
// Two solves of one byte found the same operating point when every gate and output is this
// close and the supply current too. Newton stops within 1 uV of a point, and the hold
// conductances to the two starts move it by a few uV and tens of nA at most; two operating
// points of a loop lie volts and milliamperes apart.
constexpr double sameVolts = 1e-4;
constexpr double sameCurrent = 1e-7; // amperes
constexpr double sameCurrentShare = 1e-3;

// The rise from power-up as the answer takes it: steps from 0.1 ps, well below the input
// drivers' RC. A step of at least `resting` that moves no node by more than restingChange, and
// less than the step before, finds the cell at rest: what still moves creeps towards its DC
// level, which the final solve reaches. A loop leaving an unstable point would move more with
// every step.
constexpr DcSolver::RiseSteps fullRise{1e-13, 0.5, 0.25, 2.0, 1e-9, 1e-3, 5000};
// A coarse rise, a few long steps, that shows which operating point the cell heads for; one
// that is not at rest within its few steps leaves the choice to the full rise.
constexpr DcSolver::RiseSteps quickRise{1e-11, 5.0, 2.0, 10.0, 1e-8, 1e-1, 40};

int find(std::vector<int>& parent, int x) {
    while (parent[static_cast<size_t>(x)] != x) {
        x = parent[static_cast<size_t>(x)] =
            parent[static_cast<size_t>(parent[static_cast<size_t>(x)])];
    }
    return x;
}

// Solves m x = r in place (m is n by n, row-major) by elimination with partial pivoting; a
// singular column leaves its unknown at 0.
void solveLinear(std::vector<double>& m, std::vector<double>& r, size_t n) {
    for (size_t col = 0; col < n; ++col) {
        size_t pivot = col;
        for (size_t row = col + 1; row < n; ++row) {
            if (std::fabs(m[row * n + col]) > std::fabs(m[pivot * n + col])) {
                pivot = row;
            }
        }
        if (pivot != col) {
            for (size_t k = 0; k < n; ++k) {
                std::swap(m[col * n + k], m[pivot * n + k]);
            }
            std::swap(r[col], r[pivot]);
        }
        double diagonal = m[col * n + col];
        if (std::fabs(diagonal) < 1e-300) {
            continue;
        }
        for (size_t row = col + 1; row < n; ++row) {
            double factor = m[row * n + col] / diagonal;
            if (factor == 0) {
                continue;
            }
            for (size_t k = col; k < n; ++k) {
                m[row * n + k] -= factor * m[col * n + k];
            }
            r[row] -= factor * r[col];
        }
    }
    for (size_t col = n; col-- > 0;) {
        double diagonal = m[col * n + col];
        double sum = r[col];
        for (size_t k = col + 1; k < n; ++k) {
            sum -= m[col * n + k] * r[k];
        }
        r[col] = std::fabs(diagonal) < 1e-300 ? 0 : sum / diagonal;
    }
}

} // namespace

DcSolver::DcSolver(const CellNetlist& cell, const ModelParameters& parameters)
    : vdd_(parameters.vdd), driverConductance_(1.0 / parameters.inputDriverResistance),
      warmStarting_(cell.sequential) {
    const Netlist& netlist = cell.netlist;
    size_t count = netlist.nets.size();
    nodeOf_.resize(count);
    fixedLevel_.assign(count, -1.0);
    fixedLevel_[gndNet] = 0;
    fixedLevel_[vddNet] = vdd_;
    for (size_t net = 0; net < count; ++net) {
        int tie = cell.tiedTo[net];
        nodeOf_[net] = tie >= 0 ? tie : static_cast<int>(net);
        if (cell.fixedFraction[net] >= 0) {
            fixedLevel_[net] = cell.fixedFraction[net] * vdd_;
        }
        if (tie >= 0) {
            fixedLevel_[net] = fixedLevel_[static_cast<size_t>(tie)];
        }
    }
    holdConductance_.resize(count);
    for (size_t net = 0; net < count; ++net) {
        holdConductance_[net] = holdPerTerminal * std::max(1, cell.capacitance[net]);
    }
    for (const Transistor& t : netlist.transistors) {
        bool p = t.type == MosType::pmos;
        MosfetModel model{p, (p ? parameters.pmosKp : parameters.nmosKp) * t.wOverL,
                          p ? -parameters.pmosVto : parameters.nmosVto,
                          p ? parameters.pmosLambda : parameters.nmosLambda};
        mos_.push_back(Mos{nodeOf_[static_cast<size_t>(t.drain)],
                           nodeOf_[static_cast<size_t>(t.gate)],
                           nodeOf_[static_cast<size_t>(t.source)], model});
    }
    for (const Resistor& r : cell.bridges) {
        links_.push_back(Link{nodeOf_[static_cast<size_t>(r.a)], nodeOf_[static_cast<size_t>(r.b)],
                              1.0 / r.ohms});
    }
    for (int net : netlist.inputs) {
        inputNodes_.push_back(nodeOf_[static_cast<size_t>(net)]);
    }
    for (int net : netlist.outputs) {
        outputNodes_.push_back(nodeOf_[static_cast<size_t>(net)]);
    }
    buildGroups();
}

void DcSolver::buildGroups() {
    size_t count = nodeOf_.size();
    auto solved = [&](int node) {
        return nodeOf_[static_cast<size_t>(node)] == node &&
               fixedLevel_[static_cast<size_t>(node)] < 0;
    };
    std::vector<int> parent(count);
    std::iota(parent.begin(), parent.end(), 0);
    auto join = [&](int a, int b) {
        if (solved(a) && solved(b)) {
            parent[static_cast<size_t>(find(parent, a))] = find(parent, b);
        }
    };
    for (const Mos& m : mos_) {
        join(m.drain, m.source);
    }
    for (const Link& l : links_) {
        join(l.a, l.b);
    }
    // Channel-connected components, then their dependencies through transistor gates.
    std::vector<int> component(count, -1);
    std::vector<std::vector<int>> members;
    for (size_t node = 0; node < count; ++node) {
        if (!solved(static_cast<int>(node))) {
            continue;
        }
        int root = find(parent, static_cast<int>(node));
        if (component[static_cast<size_t>(root)] < 0) {
            component[static_cast<size_t>(root)] = static_cast<int>(members.size());
            members.emplace_back();
        }
        component[node] = component[static_cast<size_t>(root)];
        members[static_cast<size_t>(component[node])].push_back(static_cast<int>(node));
    }
    size_t components = members.size();
    std::vector<std::vector<int>> dependsOn(components);
    auto componentOfMos = [&](const Mos& m) {
        return solved(m.drain)    ? component[static_cast<size_t>(m.drain)]
               : solved(m.source) ? component[static_cast<size_t>(m.source)]
                                  : -1;
    };
    for (const Mos& m : mos_) {
        int c = componentOfMos(m);
        if (c >= 0 && solved(m.gate) && component[static_cast<size_t>(m.gate)] != c) {
            dependsOn[static_cast<size_t>(c)].push_back(component[static_cast<size_t>(m.gate)]);
        }
    }
    // Strongly connected components (Tarjan) come out dependencies first.
    std::vector<int> index(components, -1), low(components, 0), sccOf(components, -1);
    std::vector<bool> onStack(components, false);
    std::vector<int> stack;
    std::vector<std::vector<int>> sccs;
    int counter = 0;
    std::function<void(int)> visit = [&](int c) {
        size_t u = static_cast<size_t>(c);
        index[u] = low[u] = counter++;
        stack.push_back(c);
        onStack[u] = true;
        for (int d : dependsOn[u]) {
            size_t w = static_cast<size_t>(d);
            if (index[w] < 0) {
                visit(d);
                low[u] = std::min(low[u], low[w]);
            } else if (onStack[w]) {
                low[u] = std::min(low[u], index[w]);
            }
        }
        if (low[u] == index[u]) {
            sccs.emplace_back();
            int member;
            do {
                member = stack.back();
                stack.pop_back();
                onStack[static_cast<size_t>(member)] = false;
                sccOf[static_cast<size_t>(member)] = static_cast<int>(sccs.size()) - 1;
                sccs.back().push_back(member);
            } while (member != c);
        }
    };
    for (size_t c = 0; c < components; ++c) {
        if (index[c] < 0) {
            visit(static_cast<int>(c));
        }
    }
    groupOf_.assign(count, -1);
    localIndex_.assign(count, -1);
    size_t largest = 0;
    for (const std::vector<int>& scc : sccs) {
        Group group;
        for (int c : scc) {
            for (int node : members[static_cast<size_t>(c)]) {
                groupOf_[static_cast<size_t>(node)] = static_cast<int>(groups_.size());
                localIndex_[static_cast<size_t>(node)] = static_cast<int>(group.nodes.size());
                group.nodes.push_back(node);
            }
        }
        groups_.push_back(std::move(group));
        largest = std::max(largest, groups_.back().nodes.size());
    }
    for (size_t i = 0; i < mos_.size(); ++i) {
        int c = componentOfMos(mos_[i]);
        if (c >= 0) {
            Group& group = groups_[static_cast<size_t>(sccOf[static_cast<size_t>(c)])];
            int gateGroup = groupOf_[static_cast<size_t>(mos_[i].gate)];
            if (gateGroup == sccOf[static_cast<size_t>(c)]) {
                group.feedback = true;
            } else if (gateGroup >= 0 && std::find(group.gates.begin(), group.gates.end(),
                                                   mos_[i].gate) == group.gates.end()) {
                group.gates.push_back(mos_[i].gate);
            }
            group.mos.push_back(static_cast<int>(i));
        }
    }
    for (size_t i = 0; i < links_.size(); ++i) {
        int node = solved(links_[i].a) ? links_[i].a : solved(links_[i].b) ? links_[i].b : -1;
        if (node >= 0) {
            groups_[static_cast<size_t>(groupOf_[static_cast<size_t>(node)])].links.push_back(
                static_cast<int>(i));
        }
    }
    for (size_t bit = 0; bit < inputNodes_.size(); ++bit) {
        int node = inputNodes_[bit];
        if (solved(node)) {
            groups_[static_cast<size_t>(groupOf_[static_cast<size_t>(node)])].inputs.push_back(
                static_cast<int>(bit));
        }
    }
    matrix_.resize(largest * largest);
    rhs_.resize(largest);
    anchor_.assign(largest, 0.0);
    warmStarts_.assign(groups_.size(), std::vector<WarmStart>(warmStartSlots));
    // The groups whose rise decides where a feedback group ends: the feedback groups and every
    // group that reaches their gates. Dependencies come first in the solving order.
    std::vector<bool> steers(groups_.size(), false);
    for (size_t g = groups_.size(); g-- > 0;) {
        steers[g] = steers[g] || groups_[g].feedback;
        if (steers[g]) {
            for (int gate : groups_[g].gates) {
                steers[static_cast<size_t>(groupOf_[static_cast<size_t>(gate)])] = true;
            }
        }
    }
    for (size_t g = 0; g < groups_.size(); ++g) {
        if (steers[g]) {
            risingGroups_.push_back(static_cast<int>(g));
        }
    }
    // What tells two operating points apart: the nodes on gates and the outputs. Floating
    // stack nodes keep their start, which neither an output nor the supply sees.
    std::vector<bool> compared(count, false);
    for (const Mos& m : mos_) {
        compared[static_cast<size_t>(m.gate)] = true;
    }
    for (int node : outputNodes_) {
        compared[static_cast<size_t>(node)] = true;
    }
    for (size_t node = 0; node < count; ++node) {
        if (compared[node] && groupOf_[node] >= 0) {
            comparedNodes_.push_back(static_cast<int>(node));
        }
    }
}

std::vector<double> DcSolver::powerUpVoltages() const {
    std::vector<double> v(nodeOf_.size(), 0.0);
    for (size_t net = 0; net < v.size(); ++net) {
        double level = fixedLevel_[static_cast<size_t>(nodeOf_[net])];
        v[net] = level >= 0 ? level : 0.0;
    }
    return v;
}

uint64_t DcSolver::inputPattern(const Group& group, uint8_t input,
                                const std::vector<double>& v) const {
    uint64_t hash = 1469598103934665603ull;
    auto mix = [&](uint64_t value) { hash = (hash ^ value) * 1099511628211ull; };
    for (int bit : group.inputs) {
        mix(static_cast<uint64_t>((input >> bit) & 1));
    }
    // To the millivolt: the pattern only chooses a starting point.
    for (int node : group.gates) {
        mix(static_cast<uint64_t>(std::lround(v[static_cast<size_t>(node)] * 1000.0)));
    }
    return hash;
}

int DcSolver::driverRail(uint8_t input, size_t bit) const {
    return (input >> bit) & 1 ? vddNet : gndNet;
}

double DcSolver::assemble(const Group& group, uint8_t input, const std::vector<double>& v,
                          const std::vector<double>& held, double settling,
                          double holdScale) const {
    size_t n = group.nodes.size();
    const int groupNumber = groupOf_[static_cast<size_t>(group.nodes.front())];
    auto local = [&](int node) {
        return groupOf_[static_cast<size_t>(node)] == groupNumber
                   ? localIndex_[static_cast<size_t>(node)]
                   : -1;
    };
    std::fill(matrix_.begin(), matrix_.begin() + static_cast<long>(n * n), 0.0);
    std::fill(rhs_.begin(), rhs_.begin() + static_cast<long>(n), 0.0);
    // rhs_ collects the current leaving each node; matrix_ its derivatives.
    for (size_t i = 0; i < n; ++i) {
        size_t node = static_cast<size_t>(group.nodes[i]);
        double hold = holdScale * holdConductance_[node];
        rhs_[i] += hold * (v[node] - held[node]) + settling * (v[node] - anchor_[i]);
        matrix_[i * n + i] += hold + settling;
    }
    for (int index : group.mos) {
        const Mos& m = mos_[static_cast<size_t>(index)];
        MosfetCurrent c =
            mosfetCurrent(m.model, v[static_cast<size_t>(m.drain)], v[static_cast<size_t>(m.gate)],
                          v[static_cast<size_t>(m.source)]);
        int d = local(m.drain), g = local(m.gate), s = local(m.source);
        for (auto [row, sign] : {std::pair{d, 1.0}, std::pair{s, -1.0}}) {
            if (row < 0) {
                continue;
            }
            size_t r = static_cast<size_t>(row);
            rhs_[r] += sign * c.id;
            if (d >= 0) {
                matrix_[r * n + static_cast<size_t>(d)] += sign * c.byDrain;
            }
            if (g >= 0) {
                matrix_[r * n + static_cast<size_t>(g)] += sign * c.byGate;
            }
            if (s >= 0) {
                matrix_[r * n + static_cast<size_t>(s)] += sign * c.bySource;
            }
        }
    }
    auto stampLink = [&](int a, int b, double conductance) {
        double current = conductance * (v[static_cast<size_t>(a)] - v[static_cast<size_t>(b)]);
        int la = local(a), lb = local(b);
        if (la >= 0) {
            rhs_[static_cast<size_t>(la)] += current;
            matrix_[static_cast<size_t>(la) * n + static_cast<size_t>(la)] += conductance;
            if (lb >= 0) {
                matrix_[static_cast<size_t>(la) * n + static_cast<size_t>(lb)] -= conductance;
            }
        }
        if (lb >= 0) {
            rhs_[static_cast<size_t>(lb)] -= current;
            matrix_[static_cast<size_t>(lb) * n + static_cast<size_t>(lb)] += conductance;
            if (la >= 0) {
                matrix_[static_cast<size_t>(lb) * n + static_cast<size_t>(la)] -= conductance;
            }
        }
    };
    for (int index : group.links) {
        const Link& l = links_[static_cast<size_t>(index)];
        stampLink(l.a, l.b, l.conductance);
    }
    for (int bit : group.inputs) {
        stampLink(inputNodes_[static_cast<size_t>(bit)],
                  driverRail(input, static_cast<size_t>(bit)), driverConductance_);
    }
    double norm = 0;
    for (size_t i = 0; i < n; ++i) {
        norm += rhs_[i] * rhs_[i];
        rhs_[i] = -rhs_[i];
    }
    return norm;
}

int DcSolver::newton(const Group& group, uint8_t input, std::vector<double>& v,
                     const std::vector<double>& held, double settling, double holdScale,
                     int maxSteps) const {
    size_t n = group.nodes.size();
    // Without a transistor the group is linear: one unlimited step lands on the solution.
    const bool linear = group.mos.empty();
    const double limit = linear ? vdd_ : stepLimit;
    for (int step = 0; step < maxSteps; ++step) {
        assemble(group, input, v, held, settling, holdScale);
        solveLinear(matrix_, rhs_, n);
        double largest = 0;
        for (size_t i = 0; i < n; ++i) {
            // Each node moves at most `limit` per step, so one stiff node cannot stall the rest.
            double& value = v[static_cast<size_t>(group.nodes[i])];
            value = std::clamp(value + std::clamp(rhs_[i], -limit, limit), 0.0, vdd_);
            largest = std::max(largest, std::fabs(rhs_[i]));
        }
        if (largest < convergedStep || linear) {
            return step + 1;
        }
    }
    return -1;
}

bool DcSolver::settle(const Group& group, uint8_t input, std::vector<double>& v,
                      const std::vector<double>& held) const {
    size_t n = group.nodes.size();
    std::vector<double> saved(n);
    for (size_t i = 0; i < n; ++i) {
        v[static_cast<size_t>(group.nodes[i])] = anchor_[i] =
            held[static_cast<size_t>(group.nodes[i])];
    }
    // Every node hangs on a conductance to where it stood at the last accepted step; it is
    // loosened while the steps succeed and tightened when Newton fails, so the group settles
    // as a circuit would from its previous state. An oscillating one ends at the bound.
    double settling = 1e-3;
    int budget = fallbackSteps;
    while (budget > 0) {
        for (size_t i = 0; i < n; ++i) {
            saved[i] = v[static_cast<size_t>(group.nodes[i])];
        }
        int used = newton(group, input, v, held, settling, 1.0, std::min(budget, 12));
        budget -= used > 0 ? used : std::min(budget, 12);
        if (used < 0) {
            for (size_t i = 0; i < n; ++i) {
                v[static_cast<size_t>(group.nodes[i])] = saved[i];
            }
            settling = std::min(settling * 8, 1.0);
            continue;
        }
        if (settling == 0) {
            return true;
        }
        for (size_t i = 0; i < n; ++i) {
            anchor_[i] = v[static_cast<size_t>(group.nodes[i])];
        }
        settling = settling < 1e-12 ? 0 : settling / 4;
    }
    return false;
}

bool DcSolver::riseFromPowerUp(uint8_t input, std::vector<double>& v,
                               const RiseSteps& steps) const {
    // Backward Euler: over a step h each node's capacitance acts as a conductance C / h to
    // where the node stood before the step. Groups only see each other through gates, which
    // draw no current, so solving them in signal order solves the whole step, and the groups
    // downstream of every feedback group can wait for the final DC solve. The step
    // lengthens while the nodes move little, and the rise ends once a long step leaves every
    // node nearly where it was; a loop that never comes to rest ends at the step bound.
    std::vector<double> before = v;
    double h = steps.first;
    double lastChange = vdd_;
    for (int step = 0; step < steps.maxSteps; ++step) {
        const double holdScale = 1.0 + unitCapacitance / (holdPerTerminal * h);
        bool converged = true;
        for (int g : risingGroups_) {
            const Group& group = groups_[static_cast<size_t>(g)];
            if (newton(group, input, v, before, 0.0, holdScale, timeStepNewtonSteps) < 0) {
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

bool DcSolver::sameOperatingPoint(const DcResult& a, const std::vector<double>& va,
                                  const DcResult& b, const std::vector<double>& vb) const {
    if (!a.converged || !b.converged || a.outputs != b.outputs ||
        std::fabs(a.supplyCurrent - b.supplyCurrent) >
            sameCurrent + sameCurrentShare * std::fabs(a.supplyCurrent)) {
        return false;
    }
    for (int node : comparedNodes_) {
        if (std::fabs(va[static_cast<size_t>(node)] - vb[static_cast<size_t>(node)]) > sameVolts) {
            return false;
        }
    }
    return true;
}

DcResult DcSolver::solveFromPowerUp(uint8_t input, std::vector<double>& voltages) const {
    voltages = powerUpVoltages();
    // Without feedback every group has one operating point and plain Newton finds it.
    if (risingGroups_.empty()) {
        return solve(input, voltages);
    }
    // A loop rarely has two operating points for a byte. Plain Newton from both ends of the
    // supply and a coarse rise all land on the one it has; only where they part does the
    // full rise choose.
    DcResult fromLow = solve(input, voltages);
    std::vector<double>& other = otherStart_;
    other = powerUpVoltages();
    for (size_t node = 0; node < other.size(); ++node) {
        if (groupOf_[node] >= 0) {
            other[node] = vdd_;
        }
    }
    DcResult fromHigh = solve(input, other);
    if (sameOperatingPoint(fromLow, voltages, fromHigh, other)) {
        other = powerUpVoltages();
        if (riseFromPowerUp(input, other, quickRise)) {
            DcResult afterQuickRise = solve(input, other);
            if (sameOperatingPoint(fromLow, voltages, afterQuickRise, other)) {
                return fromLow;
            }
        }
    }
    voltages = powerUpVoltages();
    riseFromPowerUp(input, voltages, fullRise);
    return solve(input, voltages);
}

DcResult DcSolver::solve(uint8_t input, std::vector<double>& voltages) const {
    std::vector<double>& v = voltages;
    for (size_t net = 0; net < v.size(); ++net) {
        double level = fixedLevel_[static_cast<size_t>(nodeOf_[net])];
        if (level >= 0) {
            v[net] = level;
        }
    }
    held_ = v;
    const std::vector<double>& held = held_;
    DcResult result;
    for (size_t g = 0; g < groups_.size(); ++g) {
        const Group& group = groups_[g];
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
        bool converged = newton(group, input, v, held, 0.0, 1.0, plainSteps) > 0 ||
                         settle(group, input, v, held);
        result.converged = result.converged && converged;
        if (slot != nullptr && converged) {
            slot->key = key;
            slot->used = true;
            slot->voltages.resize(group.nodes.size());
            for (size_t i = 0; i < group.nodes.size(); ++i) {
                slot->voltages[i] = v[static_cast<size_t>(group.nodes[i])];
            }
        }
    }
    for (size_t net = 0; net < v.size(); ++net) {
        v[net] = v[static_cast<size_t>(nodeOf_[net])];
    }
    for (const Mos& m : mos_) {
        if (m.drain != vddNet && m.source != vddNet) {
            continue;
        }
        double id = mosfetCurrent(m.model, v[static_cast<size_t>(m.drain)],
                                  v[static_cast<size_t>(m.gate)], v[static_cast<size_t>(m.source)])
                        .id;
        result.supplyCurrent += (m.drain == vddNet ? id : 0) - (m.source == vddNet ? id : 0);
    }
    auto linkCurrent = [&](int a, int b, double conductance) {
        double current = conductance * (v[static_cast<size_t>(a)] - v[static_cast<size_t>(b)]);
        return (a == vddNet ? current : 0) - (b == vddNet ? current : 0);
    };
    for (const Link& l : links_) {
        result.supplyCurrent += linkCurrent(l.a, l.b, l.conductance);
    }
    for (size_t bit = 0; bit < inputNodes_.size(); ++bit) {
        result.supplyCurrent +=
            linkCurrent(inputNodes_[bit], driverRail(input, bit), driverConductance_);
    }
    for (size_t k = 0; k < outputNodes_.size(); ++k) {
        if (v[static_cast<size_t>(outputNodes_[k])] > vdd_ / 2) {
            result.outputs |= static_cast<uint8_t>(1u << k);
        }
    }
    return result;
}
