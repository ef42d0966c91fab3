/*
 * Turns a cell's netlist into node equations and evaluates them. The constructor maps nets to
 * nodes, marks the fixed ones and gives the rest to planGroups; assemble() then stamps one of the
 * resulting groups at a time. Voltage vectors have one entry per net, but the equations read only
 * the entries of nodes. So fixLevels() must have set the rails before assemble() or read(), and
 * spreadToNets() must follow a solve before the entries of tied nets are right.
 */
#include "CellEquations.h"

#include <algorithm>
#include <utility>

CellEquations::CellEquations(const CellNetlist& cell, const ModelParameters& parameters)
    : vdd_(parameters.vdd), driverConductance_(1.0 / parameters.inputDriverResistance) {
    const Netlist& netlist = cell.netlist;
    size_t count = netlist.nets.size();
    nodeOf_.resize(count);
    // A negative level marks a node to be solved, so 0 V still counts as fixed.
    fixedLevel_.assign(count, -1.0);
    fixedLevel_[gndNet] = 0;
    fixedLevel_[vddNet] = vdd_;
    for (size_t net = 0; net < count; ++net) {
        int tie = cell.tiedTo[net];
        nodeOf_[net] = tie >= 0 ? tie : static_cast<int>(net);
        if (cell.fixedFraction[net] >= 0) {
            fixedLevel_[net] = cell.fixedFraction[net] * vdd_;
        }
        // Comes after the fraction so that a tie wins: a net tied to vddNet gets vdd_ whatever its
        // fraction. The rails' levels must already be set.
        if (tie >= 0) {
            fixedLevel_[net] = fixedLevel_[static_cast<size_t>(tie)];
        }
    }
    holdConductance_.resize(count);
    for (size_t net = 0; net < count; ++net) {
        // The floor of 1 keeps a conductance on a net with no counted terminals, so its matrix row
        // is not empty: 3 terminals give 3e-10 siemens, 0 give 1e-10.
        holdConductance_[net] = holdPerTerminal * std::max(1, cell.capacitance[net]);
    }
    auto node = [&](int net) { return nodeOf_[static_cast<size_t>(net)]; };
    std::vector<ChannelTerminals> channels;
    for (const Transistor& t : netlist.transistors) {
        bool p = t.type == MosType::pmos;
        // The PMOS threshold changes sign here while the NMOS one goes in as it is. W over L is
        // folded into the gain factor once, so later code must not apply it again.
        MosfetModel model{p, (p ? parameters.pmosKp : parameters.nmosKp) * t.wOverL,
                          p ? -parameters.pmosVto : parameters.nmosVto,
                          p ? parameters.pmosLambda : parameters.nmosLambda};
        // Terminals are stored as nodes, so one tied to the supply reads as vddNet itself; read()
        // finds the supply's transistors by that comparison.
        mos_.push_back(Mos{node(t.drain), node(t.gate), node(t.source), model});
        channels.push_back({mos_.back().drain, mos_.back().gate, mos_.back().source});
    }
    std::vector<NodeLink> links;
    for (const Resistor& r : cell.bridges) {
        links_.push_back(Link{node(r.a), node(r.b), 1.0 / r.ohms});
        links.push_back({links_.back().a, links_.back().b});
    }
    for (int net : netlist.inputs) {
        inputNodes_.push_back(node(net));
    }
    for (int net : netlist.outputs) {
        outputNodes_.push_back(node(net));
    }
    std::vector<bool> solved(count);
    for (size_t n = 0; n < count; ++n) {
        // Only a net that is its own node and has no fixed level is an unknown.
        solved[n] = nodeOf_[n] == static_cast<int>(n) && fixedLevel_[n] < 0;
    }
    plan_ = planGroups(solved, channels, links, inputNodes_);
}

std::vector<double> CellEquations::powerUpVoltages() const {
    std::vector<double> v(nodeOf_.size(), 0.0);
    fixLevels(v);
    spreadToNets(v);
    return v;
}

void CellEquations::fixLevels(std::vector<double>& v) const {
    for (size_t net = 0; net < v.size(); ++net) {
        double level = fixedLevel_[static_cast<size_t>(nodeOf_[net])];
        if (level >= 0) {
            v[net] = level;
        }
    }
}

// Works in place because a tie leads straight to a rail; with a chain of ties a net could copy an
// entry not yet updated.
void CellEquations::spreadToNets(std::vector<double>& v) const {
    for (size_t net = 0; net < v.size(); ++net) {
        v[net] = v[static_cast<size_t>(nodeOf_[net])];
    }
}

int CellEquations::driverRail(uint8_t input, size_t bit) const {
    return (input >> bit) & 1 ? vddNet : gndNet;
}

double CellEquations::assemble(int groupNumber, const StepConditions& conditions,
                               const std::vector<double>& v, DenseSystem& system) const {
    const NodeGroup& group = plan_.groups[static_cast<size_t>(groupNumber)];
    const std::vector<double>& held = *conditions.held;
    size_t n = group.nodes.size();
    // Place of a node in this group, or -1 for one outside it. Outside nodes count as constants:
    // their voltage enters the currents, but they get no row or column.
    auto local = [&](int node) {
        return plan_.groupOf[static_cast<size_t>(node)] == groupNumber
                   ? plan_.localIndex[static_cast<size_t>(node)]
                   : -1;
    };
    std::vector<double>& matrix = system.matrix;
    std::vector<double>& rhs = system.rhs;
    matrix.assign(n * n, 0.0);
    rhs.assign(n, 0.0);
    // rhs collects the current leaving each node; matrix its derivatives.
    for (size_t i = 0; i < n; ++i) {
        size_t node = static_cast<size_t>(group.nodes[i]);
        double hold = conditions.holdScale * holdConductance_[node];
        rhs[i] += hold * (v[node] - held[node]);
        matrix[i * n + i] += hold;
        // The anchor is indexed by place in the group, unlike `held`, which is indexed by node. It
        // may stay null while settling is 0.
        if (conditions.settling > 0) {
            rhs[i] += conditions.settling * (v[node] - (*conditions.anchor)[i]);
            matrix[i * n + i] += conditions.settling;
        }
    }
    for (int index : group.mos) {
        const Mos& m = mos_[static_cast<size_t>(index)];
        MosfetCurrent c =
            mosfetCurrent(m.model, v[static_cast<size_t>(m.drain)], v[static_cast<size_t>(m.gate)],
                          v[static_cast<size_t>(m.source)]);
        int d = local(m.drain), g = local(m.gate), s = local(m.source);
        // The channel current leaves the drain and enters the source, so both rows get the same
        // terms with opposite signs. The gate gets no row here because it draws no current.
        for (auto [row, sign] : {std::pair{d, 1.0}, std::pair{s, -1.0}}) {
            if (row < 0) {
                continue;
            }
            size_t r = static_cast<size_t>(row);
            rhs[r] += sign * c.id;
            if (d >= 0) {
                matrix[r * n + static_cast<size_t>(d)] += sign * c.byDrain;
            }
            if (g >= 0) {
                matrix[r * n + static_cast<size_t>(g)] += sign * c.byGate;
            }
            if (s >= 0) {
                matrix[r * n + static_cast<size_t>(s)] += sign * c.bySource;
            }
        }
    }
    // Current from a to b leaves a and enters b: 1 V across 1e-3 siemens adds 1 mA to a's residual
    // and takes 1 mA from b's. An end outside the group is skipped.
    auto stampLink = [&](int a, int b, double conductance) {
        double current = conductance * (v[static_cast<size_t>(a)] - v[static_cast<size_t>(b)]);
        int la = local(a), lb = local(b);
        if (la >= 0) {
            rhs[static_cast<size_t>(la)] += current;
            matrix[static_cast<size_t>(la) * n + static_cast<size_t>(la)] += conductance;
            if (lb >= 0) {
                matrix[static_cast<size_t>(la) * n + static_cast<size_t>(lb)] -= conductance;
            }
        }
        if (lb >= 0) {
            rhs[static_cast<size_t>(lb)] -= current;
            matrix[static_cast<size_t>(lb) * n + static_cast<size_t>(lb)] += conductance;
            if (la >= 0) {
                matrix[static_cast<size_t>(lb) * n + static_cast<size_t>(la)] -= conductance;
            }
        }
    };
    for (int index : group.links) {
        const Link& l = links_[static_cast<size_t>(index)];
        stampLink(l.a, l.b, l.conductance);
    }
    for (int bit : group.inputs) {
        stampLink(inputNodes_[static_cast<size_t>(bit)],
                  driverRail(conditions.input, static_cast<size_t>(bit)), driverConductance_);
    }
    double norm = 0;
    for (size_t i = 0; i < n; ++i) {
        norm += rhs[i] * rhs[i];
        // A Newton step solves matrix times step = minus residual, so with the sign flipped here
        // the solution can be added to the voltages directly.
        rhs[i] = -rhs[i];
    }
    return norm;
}

// Leaves `converged` at its default of true, as the voltages alone do not tell; the caller has to
// set it.
DcResult CellEquations::read(uint8_t input, const std::vector<double>& v) const {
    DcResult result;
    for (const Mos& m : mos_) {
        if (m.drain != vddNet && m.source != vddNet) {
            continue;
        }
        double id = mosfetCurrent(m.model, v[static_cast<size_t>(m.drain)],
                                  v[static_cast<size_t>(m.gate)], v[static_cast<size_t>(m.source)])
                        .id;
        // Counts current out of vdd as positive. A transistor with both ends on vdd adds and
        // subtracts the same value, so it contributes nothing.
        result.supplyCurrent += (m.drain == vddNet ? id : 0) - (m.source == vddNet ? id : 0);
    }
    auto linkCurrent = [&](int a, int b, double conductance) {
        double current = conductance * (v[static_cast<size_t>(a)] - v[static_cast<size_t>(b)]);
        return (a == vddNet ? current : 0) - (b == vddNet ? current : 0);
    };
    for (const Link& l : links_) {
        result.supplyCurrent += linkCurrent(l.a, l.b, l.conductance);
    }
    // A driver set high draws from vdd through its b end: with vdd at 5 V, the node at 4 V and
    // 1000 ohms, the current is -1 mA and the minus sign makes it +1 mA.
    for (size_t bit = 0; bit < inputNodes_.size(); ++bit) {
        result.supplyCurrent +=
            linkCurrent(inputNodes_[bit], driverRail(input, bit), driverConductance_);
    }
    for (size_t k = 0; k < outputNodes_.size(); ++k) {
        // An output at exactly vdd / 2 reads as 0.
        if (v[static_cast<size_t>(outputNodes_[k])] > vdd_ / 2) {
            result.outputs |= static_cast<uint8_t>(1u << k);
        }
    }
    return result;
}
