#include "CellEquations.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr double celsiusZero = 273.15;
constexpr double leakageReference = 27.0 + celsiusZero; // kelvin, where junctionLeakage holds
constexpr double siliconGap = 1.12;                     // electronvolts

// Saturation current of a junction at `kelvin`: T^3 exp(-Eg / kT), scaled from its value at the
// reference temperature; it doubles about every 8 degrees near room temperature.
double junctionSaturation(double atReference, double kelvin) {
    double ratio = kelvin / leakageReference;
    return atReference * ratio * ratio * ratio *
           std::exp(siliconGap / thermalVoltage(1.0) * (1 / leakageReference - 1 / kelvin));
}

// A stub's row is no current balance but its divider, scaled to the conductances around it so
// that the elimination pivots on it as on any node.
constexpr double stubRowScale = 1e-3; // siemens

} // namespace

double junctionSaturationAt(const ModelParameters& parameters) {
    return junctionSaturation(parameters.junctionLeakage, parameters.temperature + celsiusZero);
}

CellEquations::CellEquations(const CellNetlist& cell, const ModelParameters& parameters)
    : vdd_(parameters.vdd), driverConductance_(1.0 / parameters.inputDriverResistance),
      monitorsDrivers_(parameters.monitorIncludesInputDrivers),
      junctionSaturation_(junctionSaturationAt(parameters)),
      thermalVoltage_(thermalVoltage(parameters.temperature + celsiusZero)),
      stubChannel_(parameters.gateCoupling / 2) {
    const Netlist& netlist = cell.netlist;
    size_t count = netlist.nets.size();
    fixedLevel_.assign(count, -1.0);
    fixedLevel_[gndNet] = 0;
    fixedLevel_[vddNet] = vdd_;
    for (size_t net = 0; net < count; ++net) {
        if (cell.cutLine[net]) {
            fixedLevel_[net] = 0;
        }
    }
    holdConductance_.resize(count);
    for (size_t net = 0; net < count; ++net) {
        holdConductance_[net] = holdPerTerminal * std::max(1, cell.capacitance[net]);
    }
    const double kelvin = parameters.temperature + celsiusZero;
    std::vector<ChannelTerminals> channels;
    for (const Transistor& t : netlist.transistors) {
        bool p = t.type == MosType::pmos;
        MosfetModel model{p, (p ? parameters.pmosKp : parameters.nmosKp) * t.wOverL,
                          p ? -parameters.pmosVto : parameters.nmosVto,
                          p ? parameters.pmosLambda : parameters.nmosLambda};
        setSubthreshold(model, kelvin, parameters.subthresholdSlope);
        mos_.push_back(Mos{t.drain, t.gate, t.source, model});
        channels.push_back({t.drain, t.gate, t.source});
        for (int diffusion : {t.drain, t.source}) {
            junctions_.push_back(Junction{diffusion, t.bulk, p});
        }
    }
    std::vector<NodeLink> links;
    for (const Resistor& r : cell.bridges) {
        links_.push_back(Link{r.a, r.b, 1.0 / r.ohms});
        links.push_back({r.a, r.b});
    }
    std::vector<NodeCoupling> couplings;
    for (const GateStub& stub : cell.stubs) {
        const Transistor& t = netlist.transistors[static_cast<size_t>(stub.transistor)];
        stubs_.push_back(Stub{stub.net, t.drain, t.source, t.bulk});
        holdConductance_[static_cast<size_t>(stub.net)] = 0; // its charge is fixed: no hold
        couplings.push_back({stub.net, {t.drain, t.source}});
    }
    inputNodes_ = netlist.inputs;
    outputNodes_ = netlist.outputs;
    std::vector<bool> solved(count);
    for (size_t n = 0; n < count; ++n) {
        solved[n] = fixedLevel_[n] < 0;
    }
    plan_ = planGroups(solved, channels, links, inputNodes_, couplings);
    planStamps();
}

void CellEquations::planStamps() {
    stamps_.assign(plan_.groups.size(), GroupStamps{});
    for (size_t g = 0; g < plan_.groups.size(); ++g) {
        const int number = static_cast<int>(g);
        auto local = [&](int node) {
            return plan_.groupOf[static_cast<size_t>(node)] == number
                       ? plan_.localIndex[static_cast<size_t>(node)]
                       : -1;
        };
        const NodeGroup& group = plan_.groups[g];
        GroupStamps& stamps = stamps_[g];
        for (int index : group.mos) {
            const Mos& m = mos_[static_cast<size_t>(index)];
            stamps.mos.push_back({index, local(m.drain), local(m.gate), local(m.source)});
        }
        for (int index : group.links) {
            const Link& l = links_[static_cast<size_t>(index)];
            stamps.links.push_back({l.a, l.b, local(l.a), local(l.b), l.conductance, -1});
        }
        for (int bit : group.inputs) {
            int node = inputNodes_[static_cast<size_t>(bit)];
            // The driver's rail is fixed, never a node of the group.
            stamps.links.push_back({node, gndNet, local(node), -1, driverConductance_, bit});
        }
        for (const Stub& stub : stubs_) {
            int row = local(stub.node);
            if (row < 0) {
                continue;
            }
            const std::pair<int, double> terms[] = {{stub.node, 1.0},
                                                    {stub.drain, -stubChannel_},
                                                    {stub.source, -stubChannel_},
                                                    {stub.bulk, 2 * stubChannel_ - 1}};
            StubStamp stamp{row, {}};
            for (size_t t = 0; t < 4; ++t) {
                stamp.terms[t] = {terms[t].first, local(terms[t].first),
                                  stubRowScale * terms[t].second};
            }
            stamps.stubs.push_back(stamp);
        }
    }
    for (size_t j = 0; j < junctions_.size(); ++j) {
        int group = plan_.groupOf[static_cast<size_t>(junctions_[j].node)];
        // Where the share the solve takes could not move a node by a microvolt over a hold
        // conductance, the junctions stay out of the solve (at room temperature), and out of
        // its time.
        if (group >= 0 && junctionShareInSolve * junctionSaturation_ > holdPerTerminal * 1e-6) {
            stamps_[static_cast<size_t>(group)].junctions.push_back(
                {static_cast<int>(j), plan_.localIndex[static_cast<size_t>(junctions_[j].node)]});
        }
    }
}

std::vector<double> CellEquations::powerUpVoltages() const {
    std::vector<double> v(fixedLevel_.size(), 0.0);
    fixLevels(v);
    return v;
}

void CellEquations::fixLevels(std::vector<double>& v) const {
    for (size_t node = 0; node < v.size(); ++node) {
        if (fixedLevel_[node] >= 0) {
            v[node] = fixedLevel_[node];
        }
    }
}

int CellEquations::driverRail(uint8_t input, size_t bit) const {
    return (input >> bit) & 1 ? vddNet : gndNet;
}

double CellEquations::junctionCurrent(double reverseVolts, double* derivative) const {
    // Beyond 40 kT/q of reverse bias the junction carries its saturation current.
    if (reverseVolts == 0) { // a diffusion on its bulk's rail
        *derivative = junctionSaturation_ / thermalVoltage_;
        return 0;
    }
    double exponent = -reverseVolts / thermalVoltage_;
    double e = exponent > -40 ? std::exp(exponent) : 0;
    *derivative = junctionSaturation_ * e / thermalVoltage_;
    return junctionSaturation_ * (1 - e);
}

double CellEquations::assemble(int groupNumber, const StepConditions& conditions,
                               const std::vector<double>& v, DenseSystem& system) const {
    const NodeGroup& group = plan_.groups[static_cast<size_t>(groupNumber)];
    const GroupStamps& stamps = stamps_[static_cast<size_t>(groupNumber)];
    const std::vector<double>& held = *conditions.held;
    const size_t n = group.nodes.size();
    std::vector<double>& matrix = system.matrix;
    std::vector<double>& rhs = system.rhs;
    matrix.assign(n * n, 0.0);
    rhs.assign(n, 0.0);
    auto at = [&](size_t row, int column) -> double& {
        return matrix[row * n + static_cast<size_t>(column)];
    };
    // rhs collects the current leaving each node; matrix its derivatives.
    for (size_t i = 0; i < n; ++i) {
        size_t node = static_cast<size_t>(group.nodes[i]);
        double hold = conditions.holdScale * holdConductance_[node];
        rhs[i] += hold * (v[node] - held[node]);
        matrix[i * n + i] += hold;
        if (conditions.settling > 0) {
            rhs[i] += conditions.settling * (v[node] - (*conditions.anchor)[i]);
            matrix[i * n + i] += conditions.settling;
        }
    }
    for (const MosStamp& stamp : stamps.mos) {
        const Mos& m = mos_[static_cast<size_t>(stamp.index)];
        MosfetCurrent c =
            mosfetCurrent(m.model, v[static_cast<size_t>(m.drain)], v[static_cast<size_t>(m.gate)],
                          v[static_cast<size_t>(m.source)]);
        // The current leaves the drain and enters the source.
        if (stamp.drain >= 0) {
            size_t r = static_cast<size_t>(stamp.drain);
            rhs[r] += c.id;
            at(r, stamp.drain) += c.byDrain;
            if (stamp.gate >= 0) {
                at(r, stamp.gate) += c.byGate;
            }
            if (stamp.source >= 0) {
                at(r, stamp.source) += c.bySource;
            }
        }
        if (stamp.source >= 0) {
            size_t r = static_cast<size_t>(stamp.source);
            rhs[r] -= c.id;
            if (stamp.drain >= 0) {
                at(r, stamp.drain) -= c.byDrain;
            }
            if (stamp.gate >= 0) {
                at(r, stamp.gate) -= c.byGate;
            }
            at(r, stamp.source) -= c.bySource;
        }
    }
    for (const JunctionStamp& stamp : stamps.junctions) {
        const Junction& j = junctions_[static_cast<size_t>(stamp.index)];
        size_t r = static_cast<size_t>(stamp.row);
        // An n diffusion leaks into the substrate; a p diffusion draws from its well.
        double vNode = v[static_cast<size_t>(j.node)], vBulk = v[static_cast<size_t>(j.bulk)];
        double slope = 0;
        double current = j.pType ? -junctionCurrent(vBulk - vNode, &slope)
                                 : junctionCurrent(vNode - vBulk, &slope);
        rhs[r] += junctionShareInSolve * current;
        matrix[r * n + r] += junctionShareInSolve * slope;
    }
    for (const LinkStamp& link : stamps.links) {
        int b = link.inputBit < 0
                    ? link.b
                    : driverRail(conditions.input, static_cast<size_t>(link.inputBit));
        double conductance = link.conductance;
        double current = conductance * (v[static_cast<size_t>(link.a)] - v[static_cast<size_t>(b)]);
        if (link.localA >= 0) {
            size_t r = static_cast<size_t>(link.localA);
            rhs[r] += current;
            at(r, link.localA) += conductance;
            if (link.localB >= 0) {
                at(r, link.localB) -= conductance;
            }
        }
        if (link.localB >= 0) {
            size_t r = static_cast<size_t>(link.localB);
            rhs[r] -= current;
            at(r, link.localB) += conductance;
            if (link.localA >= 0) {
                at(r, link.localA) -= conductance;
            }
        }
    }
    // A stub's row holds its divider: stub - share (drain + source) - (1 - 2 share) bulk = 0.
    for (const StubStamp& stub : stamps.stubs) {
        size_t r = static_cast<size_t>(stub.row);
        for (const StubTerm& term : stub.terms) {
            rhs[r] += term.weight * v[static_cast<size_t>(term.node)];
            if (term.column >= 0) {
                at(r, term.column) += term.weight;
            }
        }
    }
    double norm = 0;
    for (size_t i = 0; i < n; ++i) {
        norm += rhs[i] * rhs[i];
        rhs[i] = -rhs[i];
    }
    return norm;
}

DcResult CellEquations::read(uint8_t input, const std::vector<double>& v) const {
    DcResult result;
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
    if (monitorsDrivers_) {
        for (size_t bit = 0; bit < inputNodes_.size(); ++bit) {
            result.supplyCurrent +=
                linkCurrent(inputNodes_[bit], driverRail(input, bit), driverConductance_);
        }
    }
    // Leakage out of vdd: p diffusions draw from the well, which is vdd; an n diffusion on vdd
    // leaks from it into the substrate.
    double slope = 0;
    for (const Junction& j : junctions_) {
        double vNode = v[static_cast<size_t>(j.node)];
        if (j.pType && j.bulk == vddNet) {
            result.supplyCurrent += junctionCurrent(vdd_ - vNode, &slope);
        } else if (!j.pType && j.node == vddNet) {
            result.supplyCurrent += junctionCurrent(vdd_ - v[static_cast<size_t>(j.bulk)], &slope);
        }
    }
    for (size_t k = 0; k < outputNodes_.size(); ++k) {
        if (v[static_cast<size_t>(outputNodes_[k])] > vdd_ / 2) {
            result.outputs |= static_cast<uint8_t>(1u << k);
        }
    }
    return result;
}
