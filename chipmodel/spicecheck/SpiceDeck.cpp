#include "SpiceDeck.h"

#include "Catalogue.h"
#include "CellEquations.h"
#include "Mosfet.h"

#include <algorithm>
#include <cstdio>

namespace {

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.12g", value);
    return text;
}

// SPICE names are case-blind and stop at punctuation; the net number keeps them apart.
std::string sanitized(const std::string& name) {
    std::string result;
    for (char c : name) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        result += plain ? static_cast<char>(c | 0x20) : '_';
    }
    return result;
}

bool isRail(const std::string& node) {
    return node == "0" || node == "vdd";
}

double inputLevel(uint8_t input, size_t bit, double vdd) {
    return (input >> bit) & 1 ? vdd : 0.0;
}

// Level 1 has no subthreshold conduction; per transistor a B source carries the model's:
// I0 exp(min(Vov, 0) / (n kT/q)) (1 - exp(-|Vds| / (kT/q))) from the higher of drain and
// source to the lower, I0 = KP W/L (n - 1) (kT/q)^2. Small where a transistor is well off, it
// decides a node that a gate stub holds within tens of millivolts of its threshold.
void writeSubthreshold(std::ostream& out, const CellNetlist& cell,
                       const ModelParameters& parameters) {
    const double vt = thermalVoltage(parameters.temperature + 273.15);
    const double n = parameters.subthresholdSlope;
    if (n <= 1) {
        return;
    }
    auto volts = [&](int net) {
        std::string node = spiceNode(cell, net);
        return node == "0" ? std::string("0") : "v(" + node + ")";
    };
    const Netlist& netlist = cell.netlist;
    for (size_t i = 0; i < netlist.transistors.size(); ++i) {
        const Transistor& t = netlist.transistors[i];
        if (spiceNode(cell, t.drain) == spiceNode(cell, t.source)) {
            continue;
        }
        const bool p = t.type == MosType::pmos;
        const double kp = p ? parameters.pmosKp : parameters.nmosKp;
        const double vto = p ? -parameters.pmosVto : parameters.nmosVto;
        const std::string d = volts(t.drain), g = volts(t.gate), s = volts(t.source);
        // nMOS: the lower of drain and source is its source; pMOS: the higher.
        const std::string overdrive = p ? "max(" + d + "," + s + ")-" + g + "-" + number(vto)
                                        : g + "-min(" + d + "," + s + ")-" + number(vto);
        out << "bsub" << i << ' ' << spiceNode(cell, t.drain) << ' ' << spiceNode(cell, t.source)
            << " i = " << number(kp * t.wOverL * (n - 1) * vt * vt) << "*exp(min(" << overdrive
            << ",0)/" << number(n * vt) << ")*(1-exp(-abs(" << d << "-" << s << ")/" << number(vt)
            << "))*sgn(" << d << "-" << s << ")\n";
    }
}

void writeCircuit(std::ostream& out, const CellNetlist& cell, const ModelParameters& parameters,
                  const std::vector<uint8_t>& vectors, const std::string& analysis) {
    const Netlist& netlist = cell.netlist;
    const Cell& record = circuitTable[cell.circuit].cells[cell.cell];
    out << "kerbit circuit " << cell.circuit << ' ' << circuitTable[cell.circuit].name << " cell "
        << cell.cell << ' ' << (record.name ? record.name : "reference") << " (" << analysis
        << ")\n";
    // An operating point needs a DC path at every node: floating nodes get one far weaker than
    // anything the cell drives. A transient has the node capacitances instead, and no
    // conductance of the simulator's own may drain a floating node's charge over the dwell:
    // gmin, which ngspice puts across every junction, is set far below the junctions' own
    // leakage. Gear integration: the trapezoidal rule rings in the currents of the driving
    // sources.
    out << (analysis == "dc" ? ".option rshunt=1e12\n" : ".option method=gear gmin=1e-18\n");
    // The models' values hold at the chip's temperature: nothing is scaled from another.
    out << ".option temp=" << number(parameters.temperature)
        << " tnom=" << number(parameters.temperature) << '\n';
    // The transistors' own bulk junctions are off (is=0): the diodes below carry the model's.
    out << ".model kerbitn nmos level=1 vto=" << number(parameters.nmosVto)
        << " kp=" << number(parameters.nmosKp) << " lambda=" << number(parameters.nmosLambda)
        << " is=0\n";
    out << ".model kerbitp pmos level=1 vto=" << number(parameters.pmosVto)
        << " kp=" << number(parameters.pmosKp) << " lambda=" << number(parameters.pmosLambda)
        << " is=0\n";
    out << "vdd vdd 0 dc " << number(parameters.vdd) << '\n';
    for (size_t net = 0; net < netlist.nets.size(); ++net) {
        if (cell.cutLine[net]) {
            out << "vfix" << net << ' ' << spiceNode(cell, static_cast<int>(net)) << " 0 dc 0\n";
        }
    }
    // A gate stub follows its transistor's drain, source and bulk as a capacitive divider.
    auto term = [&](double weight, int net) {
        std::string node = spiceNode(cell, net);
        return node == "0" ? std::string() : " + " + number(weight) + "*v(" + node + ")";
    };
    for (size_t i = 0; i < cell.stubs.size(); ++i) {
        const GateStub& stub = cell.stubs[i];
        const Transistor& t = netlist.transistors[static_cast<size_t>(stub.transistor)];
        const double channel = parameters.gateCoupling / 2;
        out << "bstub" << i << ' ' << spiceNode(cell, stub.net) << " 0 v = 0"
            << term(channel, t.drain) << term(channel, t.source)
            << term(1 - parameters.gateCoupling, t.bulk) << '\n';
    }
    // Each diffusion terminal's junction with its bulk, reverse biased: a diode for the
    // diffusion current and one (emission coefficient 2) for the generation current.
    const JunctionSaturation saturation = junctionSaturationAt(parameters);
    struct JunctionModel {
        const char* name;
        double is;
        int emission;
    };
    const JunctionModel junctionModels[] = {{"kerbitjunction", saturation.diffusion, 1},
                                            {"kerbitgeneration", saturation.generation, 2}};
    for (const JunctionModel& model : junctionModels) {
        if (model.is <= 0) {
            continue;
        }
        out << ".model " << model.name << " d is=" << number(model.is) << " n=" << model.emission
            << '\n';
        for (size_t i = 0; i < netlist.transistors.size(); ++i) {
            const Transistor& t = netlist.transistors[i];
            int terminals[] = {t.drain, t.source};
            for (size_t j = 0; j < 2; ++j) {
                if (terminals[j] == t.bulk) {
                    continue;
                }
                std::string diffusion = spiceNode(cell, terminals[j]);
                std::string bulk = spiceNode(cell, t.bulk);
                bool p = t.type == MosType::pmos;
                out << "d" << model.name[6] << i << (j ? "s " : "d ") << (p ? diffusion : bulk)
                    << ' ' << (p ? bulk : diffusion) << ' ' << model.name << '\n';
            }
        }
    }
    for (size_t i = 0; i < netlist.transistors.size(); ++i) {
        const Transistor& t = netlist.transistors[i];
        out << 'm' << i << '_' << sanitized(t.name) << ' ' << spiceNode(cell, t.drain) << ' '
            << spiceNode(cell, t.gate) << ' ' << spiceNode(cell, t.source) << ' '
            << spiceNode(cell, t.bulk) << (t.type == MosType::nmos ? " kerbitn" : " kerbitp")
            << " w=" << number(t.wOverL) << "u l=1u\n";
    }
    writeSubthreshold(out, cell, parameters);
    for (size_t i = 0; i < cell.bridges.size(); ++i) {
        const Resistor& r = cell.bridges[i];
        out << "rbridge" << i << ' ' << spiceNode(cell, r.a) << ' ' << spiceNode(cell, r.b) << ' '
            << number(r.ohms) << '\n';
    }
    // Each input driver is a source at 0 V or vdd behind the driver's output resistance.
    uint8_t first = vectors.empty() ? 0 : vectors.front();
    for (size_t k = 0; k < netlist.inputs.size(); ++k) {
        out << "rin" << k << " drv" << k << ' ' << spiceNode(cell, netlist.inputs[k]) << ' '
            << number(parameters.inputDriverResistance) << '\n';
        if (analysis == "dc") {
            out << "vin" << k << " drv" << k << " 0 dc "
                << number(inputLevel(first, k, parameters.vdd)) << '\n';
        }
    }
}

// y0, y1, ... and supply as vectors of the current plot, each name ending in `suffix`.
void writeReadOut(std::ostream& out, const CellNetlist& cell, const ModelParameters& parameters,
                  const std::string& suffix) {
    const Netlist& netlist = cell.netlist;
    for (size_t k = 0; k < netlist.outputs.size(); ++k) {
        std::string node = spiceNode(cell, netlist.outputs[k]);
        out << "let y" << k << suffix << " = " << (node == "0" ? "0*v(vdd)" : "v(" + node + ")")
            << '\n';
    }
    // A driver draws from the monitored supply only while it drives vdd.
    out << "let supply" << suffix << " = -i(vdd)";
    for (size_t k = 0; k < netlist.inputs.size() && parameters.monitorIncludesInputDrivers; ++k) {
        out << " - i(vin" << k << ")*v(drv" << k << ")/" << number(parameters.vdd);
    }
    out << '\n';
}

std::string readOutNames(const CellNetlist& cell, const std::string& suffix) {
    std::string names;
    for (size_t k = 0; k < cell.netlist.outputs.size(); ++k) {
        names += "y" + std::to_string(k) + suffix + ' ';
    }
    return names + "supply" + suffix;
}

} // namespace

bool setTransientTiming(TransientTiming& timing, const std::string& name,
                        const std::string& value) {
    struct Field {
        const char* name;
        double TransientTiming::*field;
    };
    static const Field fields[] = {
        {"stepTime", &TransientTiming::stepTime},
        {"edgeTime", &TransientTiming::edgeTime},
        {"unitCapacitance", &TransientTiming::unitCapacitance},
    };
    for (const Field& entry : fields) {
        if (name != entry.name) {
            continue;
        }
        double parsed = 0;
        if (!parseParameterValue(value, &parsed) || parsed <= 0) {
            return false;
        }
        timing.*entry.field = parsed;
        return true;
    }
    return false;
}

std::string spiceNode(const CellNetlist& cell, int net) {
    size_t index = static_cast<size_t>(net);
    if (net == gndNet) {
        return "0";
    }
    if (net == vddNet) {
        return "vdd";
    }
    return "n" + std::to_string(net) + '_' + sanitized(cell.netlist.nets.at(index));
}

void writeDcDeck(std::ostream& out, const CellNetlist& cell, const ModelParameters& parameters,
                 const std::vector<uint8_t>& vectors) {
    writeCircuit(out, cell, parameters, vectors, "dc");
    out << ".control\nset numdgt=12\n";
    for (size_t i = 0; i < vectors.size(); ++i) {
        for (size_t k = 0; k < cell.netlist.inputs.size(); ++k) {
            out << "alter vin" << k << " dc=" << number(inputLevel(vectors[i], k, parameters.vdd))
                << '\n';
        }
        // Names of their own per vector: when an operating point fails, ngspice can still print
        // a vector of the same name from an earlier one.
        std::string suffix = "_" + std::to_string(i);
        out << "op\n";
        writeReadOut(out, cell, parameters, suffix);
        out << "print " << readOutNames(cell, suffix) << '\n';
    }
    out << ".endc\n.end\n";
}

TransientTiming resolvedTiming(const TransientTiming& timing, const ModelParameters& parameters) {
    TransientTiming resolved = timing;
    resolved.stepTime = timing.stepTime > 0 ? timing.stepTime : parameters.dwellTime;
    resolved.edgeTime = timing.edgeTime > 0 ? timing.edgeTime : parameters.inputEdgeTime;
    resolved.unitCapacitance = timing.unitCapacitance > 0 ? timing.unitCapacitance : unitCapacitance;
    return resolved;
}

void writeTransientDeck(std::ostream& out, const CellNetlist& cell,
                        const ModelParameters& parameters, const std::vector<uint8_t>& sequence,
                        const TransientTiming& given) {
    const TransientTiming timing = resolvedTiming(given, parameters);
    writeCircuit(out, cell, parameters, sequence, "transient");
    const Netlist& netlist = cell.netlist;
    // Vector k starts its edge at the sample that ends vector k - 1 and lasts one step time,
    // as the model applies it for its dwell.
    const double lead = 0;
    // A breakpoint one picosecond after power-up makes ngspice start with sub-picosecond steps,
    // as the model does: which of two operating points a loop charges into from 0 V is decided
    // in the first picoseconds, and ngspice's own first step (a tenth of a step time) would
    // jump over it.
    for (size_t k = 0; k < netlist.inputs.size(); ++k) {
        const std::string first =
            number(inputLevel(sequence.empty() ? 0 : sequence[0], k, parameters.vdd));
        out << "vin" << k << " drv" << k << " 0 pwl(0 " << first << " 1e-12 " << first;
        for (size_t i = 1; i < sequence.size(); ++i) {
            double before = inputLevel(sequence[i - 1], k, parameters.vdd);
            double after = inputLevel(sequence[i], k, parameters.vdd);
            if (before != after) {
                double start = static_cast<double>(i) * timing.stepTime + lead;
                out << "\n+ " << number(start) << ' ' << number(before) << ' '
                    << number(start + timing.edgeTime) << ' ' << number(after);
            }
        }
        out << ")\n";
    }
    // Each net's capacitance to gnd in proportion to what sits on it, as the model shares
    // charge; rails, cut lines and gate stubs (sources) need none.
    std::vector<bool> sourced = cell.cutLine;
    for (const GateStub& stub : cell.stubs) {
        sourced[static_cast<size_t>(stub.net)] = true;
    }
    for (size_t net = 0; net < netlist.nets.size(); ++net) {
        std::string node = spiceNode(cell, static_cast<int>(net));
        if (isRail(node) || sourced[net]) {
            continue;
        }
        out << "cnode" << net << ' ' << node << " 0 "
            << number(std::max(1, cell.capacitance[net]) * timing.unitCapacitance) << '\n';
    }
    double stop = static_cast<double>(sequence.size()) * timing.stepTime;
    out << ".control\n";
    // ngspice's own truncation-error control chooses the steps, from each edge's breakpoints.
    // Steps of at most a tenth of a vector: with longer ones ngspice can step over an edge's
    // breakpoint and read the end of a vector from the middle of the next one's edge.
    out << "tran " << number(timing.stepTime) << ' ' << number(stop) << " 0 "
        << number(timing.stepTime / 10) << " uic\n";
    writeReadOut(out, cell, parameters, "");
    out << "linearize " << readOutNames(cell, "") << '\n';
    out << "set wr_singlescale\nset wr_vecnames\noption numdgt=12\n";
    out << "wrdata tran.data " << readOutNames(cell, "") << '\n';
    out << ".endc\n.end\n";
}
