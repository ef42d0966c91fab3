/*
 * Turns a cell's netlist into the equations that a Newton solver iterates on. The constructor
 * turns transistors, bridges and stubs into devices with values at the chip's temperature, gives
 * rails and cut lines a fixed level, and has planGroups divide the remaining nodes into groups;
 * planStamps then looks up once where each device lands in its group. From there on the object is
 * only read. A solver starts from powerUpVoltages and driverLevels and calls assemble for one
 * group at a time, with a voltage vector indexed by net number. Current drawn from vdd comes from
 * assemble for the devices of a group and from railSupply for those in no group.
 */
#include "CellEquations.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr double celsiusZero = 273.15;
constexpr double leakageReference = 27.0 + celsiusZero; // kelvin, where the leakages hold
constexpr double siliconGap = 1.12;                     // electronvolts

// exp(-Eg / (k T) * share), relative to the reference temperature: the intrinsic density ni
// goes as T^1.5 exp(-Eg / 2kT); diffusion grows as ni^2 (share 1, T^3), generation as ni
// (share 1/2, T^1.5).
double scaledToTemperature(double atReference, double kelvin, double gapShare, double power) {
    // At 27 degrees Celsius the ratio is 1 and the exponent 0, so the parameter comes back
    // unchanged. thermalVoltage(1.0) is kT/q at one kelvin, which makes the quotient siliconGap /
    // k, in kelvin.
    double ratio = kelvin / leakageReference;
    return atReference * std::pow(ratio, power) *
           std::exp(gapShare * siliconGap / thermalVoltage(1.0) *
                    (1 / leakageReference - 1 / kelvin));
}

// A stub's row is no current balance but its divider, scaled to the conductances around it so
// that the elimination pivots on it as on any node.
constexpr double stubRowScale = 1e-3; // siemens

// Below e^-40 of its scale an exponential is left out: a junction reverse biased by more than
// 40 kT/q carries its saturation current.
constexpr double negligibleExponent = -40;

} // namespace

JunctionSaturation junctionSaturationAt(const ModelParameters& parameters) {
    const double kelvin = parameters.temperature + celsiusZero;
    return {scaledToTemperature(parameters.junctionLeakage, kelvin, 1.0, 3.0),
            scaledToTemperature(parameters.junctionGeneration, kelvin, 0.5, 1.5)};
}

// The order of the steps matters: fixedLevel_ must be complete before planGroups is told which
// nodes are solved, and planStamps comes last because it reads every device list as well as the
// plan. stubChannel_ is half the gate coupling, once for the drain and once for the source: a
// coupling of 0.8 gives each of them 0.4 and leaves 0.2 for the bulk.
CellEquations::CellEquations(const CellNetlist& cell, const ModelParameters& parameters)
    : vdd_(parameters.vdd), driverConductance_(1.0 / parameters.inputDriverResistance),
      monitorsDrivers_(parameters.monitorIncludesInputDrivers),
      saturation_(junctionSaturationAt(parameters)),
      thermalVoltage_(thermalVoltage(parameters.temperature + celsiusZero)),
      stubChannel_(parameters.gateCoupling / 2) {
    const Netlist& netlist = cell.netlist;
    size_t count = netlist.nets.size();
    // A negative level marks a node to be solved, so a node fixed at 0 V still counts as fixed.
    fixedLevel_.assign(count, -1.0);
    fixedLevel_[gndNet] = 0;
    fixedLevel_[vddNet] = vdd_;
    for (size_t net = 0; net < count; ++net) {
        // Only gates or readers sit on a cut line, and they pass no current. As a solved node it
        // would have an empty matrix row at an operating point, so it is held at 0 V instead.
        if (cell.cutLine[net]) {
            fixedLevel_[net] = 0;
        }
    }
    capacitance_.resize(count);
    for (size_t net = 0; net < count; ++net) {
        // A net with three terminals gets 30 fF. The minimum of one unit serves nets such as the
        // centre of a bridge, which no transistor touches.
        capacitance_[net] = unitCapacitance * std::max(1, cell.capacitance[net]);
    }
    const double kelvin = parameters.temperature + celsiusZero;
    std::vector<ChannelTerminals> channels;
    for (const Transistor& t : netlist.transistors) {
        bool p = t.type == MosType::pmos;
        MosfetModel model{p, (p ? parameters.pmosKp : parameters.nmosKp) * t.wOverL,
                          p ? -parameters.pmosVto : parameters.nmosVto,
                          p ? parameters.pmosLambda : parameters.nmosLambda};
        // This has to precede the push_back below, which copies the model into mos_.
        setSubthreshold(model, kelvin, parameters.subthresholdSlope);
        mos_.push_back(Mos{t.drain, t.gate, t.source, model});
        channels.push_back({t.drain, t.gate, t.source});
        // Both ends of the channel get a junction of their own, so a net's leakage grows with the
        // number of diffusions on it.
        for (int diffusion : {t.drain, t.source}) {
            junctions_.push_back(Junction{diffusion, t.bulk, p});
        }
    }
    std::vector<NodeLink> links;
    for (const Resistor& r : cell.bridges) {
        // Stored as a conductance so that stamping only multiplies; the resistance must not be
        // zero.
        links_.push_back(Link{r.a, r.b, 1.0 / r.ohms});
        links.push_back({r.a, r.b});
    }
    std::vector<NodeCoupling> couplings;
    for (const GateStub& stub : cell.stubs) {
        const Transistor& t = netlist.transistors[static_cast<size_t>(stub.transistor)];
        stubs_.push_back(Stub{stub.net, t.drain, t.source, t.bulk});
        // Overrides the minimum of one unit set above, so it has to come after that loop. With
        // zero here a time step adds nothing to the stub's row, which holds a divider and not a
        // current balance.
        capacitance_[static_cast<size_t>(stub.net)] = 0; // its charge is fixed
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

// Works out, for each device of a group, its row and column numbers and its share in the supply
// current, then collects the devices that belong to no group. It runs once, since none of this
// depends on the voltages.
void CellEquations::planStamps() {
    stamps_.assign(plan_.groups.size(), GroupStamps{});
    auto supplySign = [](int node) { return node == vddNet ? 1.0 : 0.0; };
    for (size_t g = 0; g < plan_.groups.size(); ++g) {
        const int number = static_cast<int>(g);
        // Gives a node's row in this group, or -1 for a rail, a fixed node or a node of another
        // group. Such a node gets no row or column here; its voltage is taken from v as it stands.
        auto local = [&](int node) {
            return plan_.groupOf[static_cast<size_t>(node)] == number
                       ? plan_.localIndex[static_cast<size_t>(node)]
                       : -1;
        };
        const NodeGroup& group = plan_.groups[g];
        GroupStamps& stamps = stamps_[g];
        for (int index : group.mos) {
            const Mos& m = mos_[static_cast<size_t>(index)];
            // The channel current counts from drain to source. A drain on vdd therefore gives 1 -
            // 0 = +1, a source on vdd gives 0 - 1 = -1, and with both or neither on vdd the
            // transistor adds nothing.
            stamps.mos.push_back({index, local(m.drain), local(m.gate), local(m.source),
                                  supplySign(m.drain) - supplySign(m.source)});
        }
        for (int index : group.links) {
            const Link& l = links_[static_cast<size_t>(index)];
            // Same rule as for transistors, with the current counted from a to b: a on vdd gives
            // +1.
            stamps.links.push_back({l.a, l.b, local(l.a), local(l.b), l.conductance,
                                    supplySign(l.a) - supplySign(l.b)});
        }
        for (int bit : group.inputs) {
            int node = inputNodes_[static_cast<size_t>(bit)];
            stamps.drivers.push_back({node, local(node), bit});
        }
        for (const Stub& stub : stubs_) {
            int row = local(stub.node);
            if (row < 0) {
                continue;
            }
            // The four weights add up to zero, so a stub whose drain, source and bulk share one
            // voltage sits at that voltage. With a share of 0.25 they are 1, -0.25, -0.25 and
            // -0.5.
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
    // With both saturation currents at zero, no junction is listed anywhere and the loop ends at
    // once.
    const bool leaks = saturation_.diffusion > 0 || saturation_.generation > 0;
    for (size_t j = 0; j < junctions_.size() && leaks; ++j) {
        const Junction& junction = junctions_[j];
        int group = plan_.groupOf[static_cast<size_t>(junction.node)];
        if (group >= 0) {
            stamps_[static_cast<size_t>(group)].junctions.push_back(
                {static_cast<int>(j), plan_.localIndex[static_cast<size_t>(junction.node)],
                 junction.pType && junction.bulk == vddNet});
        } else {
            // Here the diffusion itself is on a rail or a fixed node, so no row needs its current
            // and only the supply reading can.
            railJunctions_.push_back(static_cast<int>(j));
        }
    }
    for (size_t m = 0; m < mos_.size(); ++m) {
        // The gate is not tested: it may well be a solved node, so the current of such a
        // transistor still varies with the solution. That is why railSupply takes the voltages.
        if (plan_.groupOf[static_cast<size_t>(mos_[m].drain)] < 0 &&
            plan_.groupOf[static_cast<size_t>(mos_[m].source)] < 0) {
            railMos_.push_back(static_cast<int>(m));
        }
    }
    for (size_t l = 0; l < links_.size(); ++l) {
        if (plan_.groupOf[static_cast<size_t>(links_[l].a)] < 0 &&
            plan_.groupOf[static_cast<size_t>(links_[l].b)] < 0) {
            railLinks_.push_back(static_cast<int>(l));
        }
    }
}

// The supply is at its full level from the start while every solved node, inputs and stubs
// included, begins at 0 V.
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

std::vector<double> CellEquations::driverLevels(uint8_t input) const {
    std::vector<double> levels(inputNodes_.size());
    for (size_t bit = 0; bit < levels.size(); ++bit) {
        // Bit 0 is the first input: with three inputs, input 5 (binary 101) gives vdd, 0, vdd.
        // Bits beyond the last input are ignored.
        levels[bit] = (input >> bit) & 1 ? vdd_ : 0.0;
    }
    return levels;
}

namespace {

// exp(x) for the reverse biases of junctions: none beyond e^-20 (squared, the diffusion term's
// e^-40), a series where the bias is
// microvolts (a node within some uV of its bulk's rail, most nodes most of the time).
double junctionExp(double x) {
    if (x <= negligibleExponent / 2) {
        return 0;
    }
    if (std::fabs(x) < 1e-4) {
        // The first term left out, x^3 / 6, is at most 1.7e-13 in this range.
        return 1 + x * (1 + x / 2); // within 2e-13 of exp
    }
    return std::exp(x);
}

} // namespace

double CellEquations::junctionCurrent(double reverseVolts, double* derivative) const {
    const double x = -reverseVolts / thermalVoltage_;
    // One exponential serves both terms, since the diffusion term is the square of the generation
    // term. At 0 V both are 1 and the current is exactly 0; once x / 2 reaches -20 both are 0,
    // which leaves the full saturation currents and a slope of 0.
    const double generation = junctionExp(x / 2);
    const double diffusion = generation * generation;
    *derivative = (saturation_.diffusion * diffusion +
                   saturation_.generation * generation / 2) /
                  thermalVoltage_;
    return saturation_.diffusion * (1 - diffusion) + saturation_.generation * (1 - generation);
}

// Clears the system, then adds each kind of element in turn to residual, Jacobian and supply. When
// inverseStep is positive, conditions.before must be set; a group with input drivers needs
// conditions.drivers. The voltages of nodes outside the group enter as constants, so the Jacobian
// has no terms for them.
double CellEquations::assemble(int groupNumber, const StepConditions& conditions,
                               const std::vector<double>& v, DenseSystem& system) const {
    const NodeGroup& group = plan_.groups[static_cast<size_t>(groupNumber)];
    const GroupStamps& stamps = stamps_[static_cast<size_t>(groupNumber)];
    const size_t n = group.nodes.size();
    std::vector<double>& matrix = system.matrix;
    std::vector<double>& rhs = system.rhs;
    matrix.assign(n * n, 0.0);
    rhs.assign(n, 0.0);
    double supply = 0;
    auto at = [&](size_t row, int column) -> double& {
        return matrix[row * n + static_cast<size_t>(column)];
    };
    // rhs collects the current leaving each node; matrix its derivatives.
    if (conditions.inverseStep > 0) {
        const std::vector<double>& before = *conditions.before;
        // With a2 at 0, as in backward Euler, the older voltages are not looked at and the pointer
        // may stay null.
        const std::vector<double>* earlier = conditions.a2 != 0 ? conditions.earlier : nullptr;
        for (size_t i = 0; i < n; ++i) {
            size_t node = static_cast<size_t>(group.nodes[i]);
            double scale = capacitance_[node] * conditions.inverseStep;
            double history = conditions.a1 * before[node];
            if (earlier != nullptr) {
                history += conditions.a2 * (*earlier)[node];
            }
            // A capacitor's current, C / h times the voltage change: with backward Euler, 20 fF
            // rising by 1 V in 1 ns adds 20 uA leaving the node.
            rhs[i] += scale * (conditions.a0 * v[node] + history);
            matrix[i * n + i] += scale * conditions.a0;
        }
    }
    for (const MosStamp& stamp : stamps.mos) {
        const Mos& m = mos_[static_cast<size_t>(stamp.index)];
        MosfetCurrent c =
            mosfetCurrent(m.model, v[static_cast<size_t>(m.drain)], v[static_cast<size_t>(m.gate)],
                          v[static_cast<size_t>(m.source)]);
        supply += stamp.drainSupply * c.id;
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
            // The source row mirrors the drain row with opposite signs, so when both ends are in
            // the group the current cancels over the two rows and no charge is created.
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
        if (j.pType) {
            double current = junctionCurrent(vBulk - vNode, &slope);
            rhs[r] -= current;
            // The current enters the node and falls as the node rises, so the two minus signs
            // cancel and the diagonal gains a positive slope, as it does for an n diffusion. The
            // bulk gets no column: its voltage is taken as given.
            matrix[r * n + r] += slope;
            supply += stamp.fromSupply ? current : 0;
        } else {
            rhs[r] += junctionCurrent(vNode - vBulk, &slope);
            matrix[r * n + r] += slope;
        }
    }
    for (const LinkStamp& link : stamps.links) {
        double conductance = link.conductance;
        double current = conductance * (v[static_cast<size_t>(link.a)] - v[static_cast<size_t>(link.b)]);
        supply += link.supplySign * current;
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
    // An input driver: its level behind the driver resistance. While it drives high it draws
    // from the supply, in proportion to its level along an edge.
    for (const DriverStamp& driver : stamps.drivers) {
        double level = conditions.drivers[driver.bit];
        double current = driverConductance_ * (v[static_cast<size_t>(driver.node)] - level);
        size_t r = static_cast<size_t>(driver.local);
        rhs[r] += current;
        matrix[r * n + r] += driverConductance_;
        if (monitorsDrivers_) {
            // The current is counted out of the node into the driver, hence the minus: a driver at
            // vdd that feeds the node makes it negative and raises the supply reading. At a level
            // of half vdd, half of the current is counted.
            supply -= current * level / vdd_;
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
    system.supply = supply;
    double norm = 0;
    for (size_t i = 0; i < n; ++i) {
        // The norm is summed in the same pass that flips the signs; the solver needs the negated
        // residual because a Newton step solves J dv = -f.
        norm += rhs[i] * rhs[i];
        rhs[i] = -rhs[i];
    }
    return norm;
}

double CellEquations::railSupply(const std::vector<double>& v) const {
    double supply = 0;
    for (int index : railMos_) {
        const Mos& m = mos_[static_cast<size_t>(index)];
        // A transistor with neither end on vdd cannot draw from it, so its model is not evaluated.
        if (m.drain != vddNet && m.source != vddNet) {
            continue;
        }
        double id = mosfetCurrent(m.model, v[static_cast<size_t>(m.drain)],
                                  v[static_cast<size_t>(m.gate)], v[static_cast<size_t>(m.source)])
                        .id;
        supply += m.drain == vddNet ? id : -id;
    }
    for (int index : railLinks_) {
        const Link& l = links_[static_cast<size_t>(index)];
        double current = l.conductance * (v[static_cast<size_t>(l.a)] - v[static_cast<size_t>(l.b)]);
        supply += (l.a == vddNet ? current : 0) - (l.b == vddNet ? current : 0);
    }
    // Leakage out of vdd: p diffusions draw from the well, which is vdd; an n diffusion on vdd
    // leaks from it into the substrate.
    double slope = 0;
    for (int index : railJunctions_) {
        const Junction& j = junctions_[static_cast<size_t>(index)];
        double vNode = v[static_cast<size_t>(j.node)];
        // A p diffusion that is itself on vdd has no reverse voltage and adds nothing. An n
        // diffusion on gnd or on another fixed node matches neither branch, as its leakage does
        // not come from vdd.
        if (j.pType && j.bulk == vddNet) {
            supply += junctionCurrent(vdd_ - vNode, &slope);
        } else if (!j.pType && j.node == vddNet) {
            supply += junctionCurrent(vdd_ - v[static_cast<size_t>(j.bulk)], &slope);
        }
    }
    return supply;
}

uint8_t CellEquations::outputsAt(const std::vector<double>& v) const {
    uint8_t outputs = 0;
    for (size_t k = 0; k < outputNodes_.size(); ++k) {
        // The comparison is strict, so an output at exactly vdd / 2 reads as 0. The byte has room
        // for eight outputs.
        if (v[static_cast<size_t>(outputNodes_[k])] > vdd_ / 2) {
            outputs |= static_cast<uint8_t>(1u << k);
        }
    }
    return outputs;
}
