/*
 * Builds the netlist of one cell: the circuit's reference netlist changed by the defect that the
 * cell's name spells out. parseDefect reads the name by the grammar of its circuit and checks it
 * against the reference, applyDefect adds resistors or moves terminals, and describeNets counts
 * the load of each net and finds the nets left without a driver. The order is fixed, because a
 * parsed defect holds net and transistor numbers of the unchanged reference and the counts must be
 * taken after the change. A name that does not fit the circuit throws std::invalid_argument.
 */
#include "CellNetlist.h"

#include "Catalogue.h"
#include "CircuitNetlists.h"
#include "NandOpens.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace {

[[noreturn]] void badName(const std::string& name, const std::string& why) {
    throw std::invalid_argument("defect name '" + name + "': " + why);
}

// Empty parts are kept: "A//C" gives "A", "" and "C", and an empty text gives one empty part. The
// result thus has at least one element, which lets callers read the first without a check.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos) {
            return parts;
        }
        start = end + 1;
    }
}

// "A/C/n1" bridges those nets; with "gnd" or "vdd" among them the others are tied to it.
Defect parseNetList(const std::string& name, const Netlist& reference) {
    Defect defect;
    defect.kind = DefectKind::bridge;
    for (const std::string& part : split(name, '/')) {
        int net = reference.findNet(part);
        if (net < 0) {
            badName(name, "no net " + part);
        }
        if (net == gndNet || net == vddNet) {
            // Any second rail in the name is refused, even the same one again, since a defect
            // holds a single rail.
            if (defect.rail >= 0) {
                badName(name, "names both rails");
            }
            // One rail anywhere in the list turns the whole defect into a tie: "A/gnd/C" ties both
            // A and C to gnd.
            defect.kind = DefectKind::railTie;
            defect.rail = net;
        } else {
            defect.nets.push_back(net);
        }
    }
    // A bridge needs two nets to join; a tie needs only one, as the rail is its other end.
    size_t least = defect.kind == DefectKind::bridge ? 2 : 1;
    if (defect.nets.size() < least) {
        badName(name, "too few nets");
    }
    return defect;
}

int gateNumber(const Netlist& netlist, const std::string& gateName) {
    for (size_t i = 0; i < netlist.gates.size(); ++i) {
        if (netlist.gates[i].name == gateName) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

Defect nandOpen(const std::string& name, const Netlist& reference, const std::string& gateName,
                const std::string& number) {
    bool twoDigits = number.size() == 2 && std::isdigit(static_cast<unsigned char>(number[0])) &&
                     std::isdigit(static_cast<unsigned char>(number[1]));
    // Anything but exactly two digits becomes 0, which the range test below refuses together with
    // "00".
    int k = twoDigits ? (number[0] - '0') * 10 + (number[1] - '0') : 0;
    if (k < 1 || k > nandOpenCount || gateNumber(reference, gateName) < 0) {
        badName(name, "no such NAND open");
    }
    // Names count from 01 and the table from 0, so "01" is entry 0.
    const NandOpen& open = nandOpens[k - 1];
    Defect defect;
    defect.kind = DefectKind::open;
    defect.gateStub = open.gateStub;
    defect.site = gateName + ": " + open.site;
    for (int i = 0; i < open.cutCount; ++i) {
        // The table names transistors within a gate; the gate's name in front picks the one in
        // this netlist.
        int t = reference.findTransistor(gateName + "." + open.cut[i].transistor);
        defect.cut.push_back(TerminalRef{open.cut[i].terminal, t});
    }
    return defect;
}

// A load of a net: port A or B of a gate ("BI0"), or the reader of an output net ("Y1").
struct Load {
    int gate = -1;  // gate number, or -1 for a reader
    int index = -1; // port number, or output number
    // Gate and index both take part in the comparison, so ports A and B of one gate are two
    // different loads.
    bool operator==(const Load&) const = default;
};

std::vector<Load> loadsOf(const Netlist& netlist, int net) {
    std::vector<Load> loads;
    for (size_t g = 0; g < netlist.gates.size(); ++g) {
        const std::vector<int>& fanins = netlist.gates[g].fanins;
        // A net that feeds both ports of one gate is listed once per port.
        for (size_t p = 0; p < fanins.size(); ++p) {
            if (fanins[p] == net) {
                loads.push_back(Load{static_cast<int>(g), static_cast<int>(p)});
            }
        }
    }
    for (size_t k = 0; k < netlist.outputs.size(); ++k) {
        if (netlist.outputs[k] == net) {
            loads.push_back(Load{-1, static_cast<int>(k)});
        }
    }
    return loads;
}

Load parseLoad(const std::string& name, const Netlist& reference, const std::string& token) {
    int net = reference.findNet(token);
    // Output nets are tried first. A token that names some other net, or none, falls through to
    // the port form below.
    if (net >= 0) {
        for (size_t k = 0; k < reference.outputs.size(); ++k) {
            if (reference.outputs[k] == net) {
                return Load{-1, static_cast<int>(k)};
            }
        }
    }
    // Without its first letter the token must be a gate's name: "BI0" is gate I0, and 'B' - 'A'
    // makes it port 1. A token too short for that leaves the gate at -1, so the test below never
    // looks at its first letter.
    int gate = token.size() >= 2 ? gateNumber(reference, token.substr(1)) : -1;
    if (gate < 0 || (token[0] != 'A' && token[0] != 'B')) {
        badName(name, "no load " + token);
    }
    return Load{gate, token[0] - 'A'};
}

// "CxBI0&AI1": the driver's side (net C, or "QIg" for the output of gate Ig, with the loads
// that stay on it) before "x", the loads cut off after it.
Defect interGateOpen(const std::string& name, const Netlist& reference, const std::string& label) {
    std::vector<std::string> sides = split(label, 'x');
    if (sides.size() != 2) {
        badName(name, "no driver x loads form");
    }
    std::vector<std::string> kept = split(sides[0], '&');
    int net = reference.findNet(kept[0]);
    // A name of two or more letters that starts with Q is taken as a gate's output even if a net
    // has that name; a lone "Q" stays a net name.
    if (kept[0].size() >= 2 && kept[0][0] == 'Q') {
        int gate = gateNumber(reference, kept[0].substr(1));
        net = gate >= 0 ? reference.gates[static_cast<size_t>(gate)].output : -1;
    }
    if (net < 0) {
        badName(name, "no driver " + kept[0]);
    }
    std::vector<Load> all = loadsOf(reference, net);
    std::vector<Load> named;
    Defect defect;
    defect.kind = DefectKind::open;
    defect.site = "net " + reference.nets[static_cast<size_t>(net)] + " cut from";
    // Entry 0 is the driver, so the loads start at 1. The loads that stay connected are recorded
    // only for the check at the end and never reach defect.cut.
    for (size_t i = 1; i < kept.size(); ++i) {
        named.push_back(parseLoad(name, reference, kept[i]));
    }
    for (const std::string& token : split(sides[1], '&')) {
        Load load = parseLoad(name, reference, token);
        named.push_back(load);
        defect.site += " " + token;
        if (load.gate < 0) {
            defect.cut.push_back(TerminalRef{Terminal::reader, load.index});
            continue;
        }
        const std::string& gateName = reference.gates[static_cast<size_t>(load.gate)].name;
        std::string port(1, static_cast<char>('A' + load.index));
        // A gate's port is the gate terminal of two transistors, one pMOS and one nMOS, and both
        // have to move: "BI0" cuts I0.MPB and I0.MNB.
        for (const char* network : {".MP", ".MN"}) {
            int t = reference.findTransistor(gateName + network + port);
            defect.cut.push_back(TerminalRef{Terminal::gate, t});
        }
    }
    // Both sides together must be exactly the loads of the net.
    for (const Load& load : named) {
        // Refuses a load named twice and one that is not on this net. After that, equal sizes mean
        // equal sets, which the test after the loop relies on. On a net with loads BI0 and AI1,
        // "CxBI0" is refused; it has to be "C&AI1xBI0".
        if (std::count(named.begin(), named.end(), load) != 1 ||
            std::find(all.begin(), all.end(), load) == all.end()) {
            badName(name, "loads do not match the net");
        }
    }
    if (named.size() != all.size()) {
        badName(name, "loads do not match the net");
    }
    return defect; // a cut line, as in the NAND open table
}

// "C17#18_I0#01" is NAND open 01 in gate I0; "C17#03_CxBI0&AI1" an open between gates.
Defect parseC17Open(const std::string& name, const Netlist& reference) {
    size_t underscore = name.find('_');
    if (name.rfind("C17#", 0) != 0 || underscore == std::string::npos) {
        badName(name, "not a C17 open");
    }
    std::string label = name.substr(underscore + 1);
    size_t hash = label.find('#');
    // Only the part after the underscore is searched, so the '#' of the "C17#" prefix does not
    // count.
    if (hash != std::string::npos) {
        return nandOpen(name, reference, label.substr(0, hash), label.substr(hash + 1));
    }
    return interGateOpen(name, reference, label);
}

// Changes the cell in place by the kind of its defect. A default-constructed defect, which stands
// for the reference cell, is meant to match no branch.
void applyDefect(CellNetlist& cell, const ModelParameters& parameters) {
    Netlist& netlist = cell.netlist;
    const Defect& defect = cell.defect;
    if (defect.kind == DefectKind::railTie) {
        // A rail is a wide bus: each named net meets it through the rail-short resistance.
        for (int net : defect.nets) {
            cell.bridges.push_back(
                Resistor{net, defect.rail, parameters.railShortResistance, "rail short"});
        }
    } else if (defect.kind == DefectKind::bridge) {
        // Any two of the named nets meet through one bridge resistance.
        if (defect.nets.size() == 2) {
            cell.bridges.push_back(
                Resistor{defect.nets[0], defect.nets[1], parameters.bridgeResistance, "short"});
        } else {
            // Three or more nets meet in a star whose arms have half the resistance, so the path
            // between any two of them is two arms, the full bridge resistance: 500 ohms is 250 +
            // 250.
            int centre = netlist.netNamed("short");
            for (int net : defect.nets) {
                cell.bridges.push_back(
                    Resistor{net, centre, parameters.bridgeResistance / 2, "short arm"});
            }
        }
    } else if (defect.kind == DefectKind::open) {
        int cutNet = netlist.netNamed("cut");
        for (TerminalRef ref : defect.cut) {
            // All cut terminals land on the same net, so they stay connected to each other and
            // lose only the rest of their old net.
            moveTerminal(netlist, ref, cutNet);
            // Without one of its channel ends a transistor can no longer pull its net, which may
            // then keep the charge of an earlier vector. The answer depends on the order of
            // vectors, hence the flag.
            if (ref.terminal == Terminal::drain || ref.terminal == Terminal::source) {
                cell.sequential = true;
            }
        }
        if (defect.gateStub) {
            // A stub that keeps its transistor half on can leave the output undriven; the
            // charge there then carries the answer over from the vector before.
            cell.stubs.push_back(GateStub{cutNet, defect.cut.front().index});
            cell.sequential = true;
        }
    }
}

// Must run after applyDefect, because moved terminals count on their new net and a net added for
// the defect needs entries too.
void describeNets(CellNetlist& cell) {
    const Netlist& netlist = cell.netlist;
    size_t count = netlist.nets.size();
    cell.capacitance.assign(count, 0);
    std::vector<bool> held(count, false); // a diffusion, a driver, a rail or a bridge on it
    held[gndNet] = held[vddNet] = true;
    for (const Transistor& t : netlist.transistors) {
        // A net is counted once per terminal, so a transistor with two terminals on it counts
        // twice; the bulk is left out.
        for (int net : {t.drain, t.gate, t.source}) {
            ++cell.capacitance[static_cast<size_t>(net)];
        }
        // A gate terminal does not hold a net, since it only reads the voltage. A net with nothing
        // but gates and readers is thus left unheld.
        held[static_cast<size_t>(t.drain)] = held[static_cast<size_t>(t.source)] = true;
    }
    for (int net : netlist.outputs) {
        ++cell.capacitance[static_cast<size_t>(net)];
    }
    for (int net : netlist.inputs) {
        held[static_cast<size_t>(net)] = true;
    }
    for (const Resistor& r : cell.bridges) {
        held[static_cast<size_t>(r.a)] = held[static_cast<size_t>(r.b)] = true;
    }
    for (const GateStub& stub : cell.stubs) {
        held[static_cast<size_t>(stub.net)] = true;
    }
    cell.cutLine.assign(count, false);
    for (size_t net = 0; net < count; ++net) {
        if (held[net]) {
            continue;
        }
        // Only an open can separate loads from their driver. With other defects an undriven net
        // means the netlist itself is inconsistent, so building stops.
        if (cell.defect.kind != DefectKind::open) {
            throw std::logic_error("net " + netlist.nets[net] + " has nothing driving it");
        }
        cell.cutLine[net] = true;
    }
}

} // namespace

Defect parseDefect(int circuit, const char* name, const Netlist& reference) {
    // A null name is the reference cell, free of defects.
    if (name == nullptr) {
        return Defect{};
    }
    std::string text = name;
    if (circuit == 12) {
        if (text.rfind("NA2_", 0) != 0) {
            badName(text, "not a NAND open");
        }
        // Circuit 12 has its opens in gate G1, so the name carries only the number: "NA2_05" is
        // open 5 of G1.
        return nandOpen(text, reference, "G1", text.substr(4));
    }
    if (circuit == 17) {
        return parseC17Open(text, reference);
    }
    return parseNetList(text, reference);
}

CellNetlist buildCellNetlist(int circuit, int cell, const ModelParameters& parameters) {
    // The circuit is tested first because the cell count is read from circuitTable[circuit].
    if (!isValidCircuit(circuit) || cell < 0 || cell >= circuitTable[circuit].cellCount) {
        throw std::out_of_range("no cell " + std::to_string(cell) + " in circuit " +
                                std::to_string(circuit));
    }
    CellNetlist result =
        buildDefectNetlist(circuit, circuitTable[circuit].cells[cell].name, parameters);
    result.cell = cell;
    return result;
}

CellNetlist buildDefectNetlist(int circuit, const char* defectName,
                               const ModelParameters& parameters) {
    if (!isValidCircuit(circuit)) {
        throw std::out_of_range("no circuit " + std::to_string(circuit));
    }
    CellNetlist result;
    result.circuit = circuit;
    // A netlist built from a name alone has no place in the catalogue; buildCellNetlist fills in
    // the number afterwards.
    result.cell = -1;
    result.netlist = referenceNetlist(circuit, parameters);
    result.defect = parseDefect(circuit, defectName, result.netlist);
    applyDefect(result, parameters);
    describeNets(result);
    return result;
}
