/*
 * Checks cell netlists against the reference netlist of their circuit. The main test walks the
 * catalogue, works out which terminals moved and which nets the resistors join, and compares both
 * with what the cell's name or number calls for. For opens, the expected terminals come from the
 * nandOpens table inside a NAND gate and from a handwritten list between gates. Smaller tests
 * cover the defect-free cells, the layout of shorts, the marking of cut lines and gate stubs, and
 * the exceptions for bad names and numbers.
 */
#include "CellNetlist.h"

#include "Catalogue.h"
#include "CircuitNetlists.h"
#include "NandOpens.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

namespace {

// Returns a set, so neither the order of the nets in the name nor the order of the resistors
// matters when the two are compared: "n1/D/vdd" gives D, n1 and vdd.
std::set<std::string> nameParts(const std::string& name) {
    std::set<std::string> parts;
    std::stringstream stream(name);
    for (std::string part; std::getline(stream, part, '/');) {
        parts.insert(part);
    }
    return parts;
}

// The terminals whose net differs between the reference and the cell, as "I0.MPA.gate".
std::set<std::string> movedTerminals(const Netlist& reference, const CellNetlist& cell) {
    std::set<std::string> moved;
    const Netlist& n = cell.netlist;
    // Transistors are paired by index, so a cell must keep the reference's order; the name and
    // type checks report a pair that does not match.
    for (size_t i = 0; i < reference.transistors.size(); ++i) {
        const Transistor& r = reference.transistors[i];
        const Transistor& t = n.transistors[i];
        EXPECT_EQ(r.name, t.name);
        EXPECT_EQ(r.type, t.type);
        const std::pair<const char*, std::pair<int, int>> terminals[] = {
            {"drain", {r.drain, t.drain}},
            {"gate", {r.gate, t.gate}},
            {"source", {r.source, t.source}}};
        for (const auto& [terminal, nets] : terminals) {
            if (nets.first != nets.second) {
                moved.insert(r.name + "." + terminal);
                // A terminal may only move onto the net "cut". The name is looked up in the cell's
                // own nets, since the net number belongs to that netlist and not to the reference.
                EXPECT_EQ(n.nets[nets.second], "cut") << r.name;
            }
        }
    }
    // An output whose reader was cut off shows up as a changed net number and is reported as, say,
    // "Y1.reader", the spelling portGates passes through.
    for (size_t k = 0; k < reference.outputs.size(); ++k) {
        if (reference.outputs[k] != n.outputs[k]) {
            moved.insert("Y" + std::to_string(k) + ".reader");
        }
    }
    return moved;
}

std::set<std::string> nandOpenTerminals(const std::string& gate, int number) {
    std::set<std::string> expected;
    // Opens are numbered from 1 and the table from 0, so open 4 is nandOpens[3]. Only the first
    // cutCount entries of its cut list are read.
    const NandOpen& open = nandOpens[number - 1];
    for (int i = 0; i < open.cutCount; ++i) {
        expected.insert(gate + "." + open.cut[i].transistor + "." +
                        terminalName(open.cut[i].terminal));
    }
    return expected;
}

std::set<std::string> portGates(std::initializer_list<const char*> ports) {
    std::set<std::string> expected;
    for (std::string port : ports) {
        // "I0.B" stands for the gates of I0.MPB and I0.MNB.
        std::string gate = port.substr(0, port.find('.'));
        std::string letter = port.substr(port.find('.') + 1);
        // Output readers have no transistor pair behind them, so they go in as written instead of
        // being expanded to two gates.
        if (gate[0] == 'Y') {
            expected.insert(port);
            continue;
        }
        expected.insert(gate + ".MP" + letter + ".gate");
        expected.insert(gate + ".MN" + letter + ".gate");
    }
    return expected;
}

// The opens between the gates of the C17 with opens, cells 1 to 17, written out by hand.
const std::vector<std::set<std::string>> interGateOpens = {
    portGates({"I0.A"}),      portGates({"I2.A"}),         portGates({"I0.B", "I1.A"}),
    portGates({"I0.B"}),      portGates({"I1.A"}),         portGates({"I1.B"}),
    portGates({"I3.B"}),      portGates({"I2.B", "I3.A"}), portGates({"I3.A"}),
    portGates({"I2.B"}),      portGates({"I4.A"}),         portGates({"I4.B", "I5.A"}),
    portGates({"I5.A"}),      portGates({"I4.B"}),         portGates({"I5.B"}),
    portGates({"Y0.reader"}), portGates({"Y1.reader"}),
};

TEST(CellNetlist, EveryDefectiveCellDiffersFromItsReferenceAsItsNameSays) {
    ModelParameters parameters;
    int checked = 0;
    for (int circuit = 0; circuit < circuitCount(); ++circuit) {
        Netlist reference = referenceNetlist(circuit, parameters);
        // Cell 0 is the circuit's defect-free cell, checked in its own test below, so the walk
        // starts at 1.
        for (int k = 1; k < circuitTable[circuit].cellCount; ++k) {
            const Cell& catalogueCell = circuitTable[circuit].cells[k];
            std::string name = catalogueCell.name;
            SCOPED_TRACE("circuit " + std::to_string(circuit) + " cell " + name);
            CellNetlist cell = buildCellNetlist(circuit, k, parameters);
            std::set<std::string> moved = movedTerminals(reference, cell);
            std::set<std::string> bridged, tied;
            std::string rail;
            for (const Resistor& r : cell.bridges) {
                // The role tells the two kinds of resistor apart. In a rail short, end a is the
                // signal net and end b the rail.
                if (r.role == "rail short") {
                    tied.insert(cell.netlist.nets[r.a]);
                    rail = cell.netlist.nets[r.b];
                    EXPECT_DOUBLE_EQ(r.ohms, parameters.railShortResistance);
                    continue;
                }
                for (int net : {r.a, r.b}) {
                    // The node "short" is the meeting point of a short of three or more nets and
                    // is not part of the cell's name, so it is left out of the comparison.
                    if (cell.netlist.nets[net] != "short") {
                        bridged.insert(cell.netlist.nets[net]);
                    }
                }
            }
            std::set<std::string> parts = nameParts(name);
            if (catalogueCell.defectClass == 2) {
                EXPECT_EQ(bridged, parts);
                EXPECT_TRUE(tied.empty() && moved.empty());
            } else if (catalogueCell.defectClass == 3) {
                // The rail is named among the nets, so it is taken out before the rest are
                // compared: "n1/D/vdd" must tie D and n1, with vdd as the rail.
                std::string namedRail = parts.count("gnd") ? "gnd" : "vdd";
                parts.erase(namedRail);
                EXPECT_EQ(tied, parts);
                EXPECT_EQ(rail, namedRail);
                EXPECT_TRUE(bridged.empty() && moved.empty());
            } else {
                ASSERT_EQ(catalogueCell.defectClass, 4);
                EXPECT_TRUE(bridged.empty() && tied.empty());
                // Circuit 12 has its opens in the single gate G1, so the cell number is the open's
                // number.
                if (circuit == 12) {
                    EXPECT_EQ(moved, nandOpenTerminals("G1", k));
                } else if (k <= 17) {
                    EXPECT_EQ(moved, interGateOpens.at(static_cast<size_t>(k - 1)));
                } else {
                    // From cell 18 on, each gate takes 13 cells in a row. Cell 40 gives 22 / 13 =
                    // 1 and 22 % 13 + 1 = 10, which is open 10 in I1.
                    std::string gate = "I" + std::to_string((k - 18) / 13);
                    EXPECT_EQ(moved, nandOpenTerminals(gate, (k - 18) % 13 + 1));
                }
            }
            // An open detaches terminals but leaves every transistor in place, which the pairing
            // by index in movedTerminals depends on.
            EXPECT_EQ(cell.netlist.transistors.size(), reference.transistors.size());
            ++checked;
        }
    }
    // The fixed total shows that the loops really covered the catalogue; it has to change whenever
    // defective cells are added or removed.
    EXPECT_EQ(checked, 546);
}

TEST(CellNetlist, ReferenceCellsCarryNoDefect) {
    ModelParameters parameters;
    for (int circuit = 0; circuit < circuitCount(); ++circuit) {
        CellNetlist cell = buildCellNetlist(circuit, 0, parameters);
        EXPECT_EQ(cell.defect.kind, DefectKind::none);
        EXPECT_TRUE(cell.bridges.empty());
        EXPECT_FALSE(cell.sequential);
        // Equal net lists mean that no "cut" or "short" net was added to a defect-free cell.
        EXPECT_EQ(cell.netlist.nets, referenceNetlist(circuit, parameters).nets);
    }
}

TEST(CellNetlist, ShortsOfThreeOrMoreNetsMeetInOneNode) {
    ModelParameters parameters;
    // Circuit 0 cell 6 is A/C/D/n1/n2: five arms of half the bridge resistance.
    CellNetlist cell = buildCellNetlist(0, 6, parameters);
    // With half the bridge resistance in each arm, the path between two of the nets crosses two
    // arms and adds up to one full bridge resistance. The assertion also guards the indexing in
    // the pair case below, where two nets share one direct resistor.
    ASSERT_EQ(cell.bridges.size(), 5u);
    for (const Resistor& r : cell.bridges) {
        EXPECT_EQ(cell.netlist.nets[r.b], "short");
        EXPECT_DOUBLE_EQ(r.ohms, parameters.bridgeResistance / 2);
    }
    CellNetlist pair = buildCellNetlist(11, 1, parameters); // A/B
    ASSERT_EQ(pair.bridges.size(), 1u);
    EXPECT_DOUBLE_EQ(pair.bridges[0].ohms, parameters.bridgeResistance);
}

TEST(CellNetlist, CutOffLinesSitAtZeroAndGateStubsFollowTheirTransistor) {
    ModelParameters parameters;
    struct Case {
        int circuit;
        int cell;
        const char* net;     // the net "cut" or the net left with the loads
        bool line;           // a cut line at 0 V
        const char* stubbed; // the transistor a gate stub sits on, or null
        bool sequential;
    };
    // The cases separate the three fates of a cut-off part: a line held at 0 V, a stub that
    // follows its transistor, and a diffusion that keeps its charge. In the output wire case the
    // line is Q itself, because the transistors moved away and left it with only its reader.
    const Case cases[] = {
        {12, 1, "cut", true, nullptr, false},   // input line A
        {12, 4, "cut", false, "G1.MNA", true},  // gate stub of MNA: Q may float
        {12, 7, "cut", false, nullptr, true},   // a diffusion contact: the cut net keeps charge
        {12, 13, "Q", true, nullptr, true},     // output wire: Q keeps only its reader
        {17, 16, "cut", true, nullptr, false},  // Y1 cut from its reader
        {17, 12, "cut", true, nullptr, false},  // stem of n3
        {17, 21, "cut", false, "I0.MNA", true}, // NAND open 04 in I0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.circuit) + " " + std::to_string(c.cell));
        CellNetlist cell = buildCellNetlist(c.circuit, c.cell, parameters);
        int net = cell.netlist.findNet(c.net);
        // Stops the case if the net is missing, before its number is used as an index.
        ASSERT_GE(net, 0);
        EXPECT_EQ(cell.cutLine[static_cast<size_t>(net)], c.line);
        if (c.stubbed) {
            ASSERT_EQ(cell.stubs.size(), 1u);
            EXPECT_EQ(cell.stubs[0].net, net);
            EXPECT_EQ(cell.netlist.transistors[static_cast<size_t>(cell.stubs[0].transistor)].name,
                      c.stubbed);
        } else {
            EXPECT_TRUE(cell.stubs.empty());
        }
        EXPECT_EQ(cell.sequential, c.sequential);
    }
}

TEST(CellNetlist, NamesThatDoNotFitTheNetlistAreRefused) {
    ModelParameters parameters;
    struct Case {
        int circuit;
        const char* name;
    };
    // The names fail in different ways, among them a lone net, rails without a signal net, both
    // rails at once, an open number outside 01 to 13 or not written as two digits, and a
    // connection listed twice.
    const Case cases[] = {
        {11, "A/x"},
        {11, "A"},
        {11, "gnd/vdd"},
        {11, "A/gnd/vdd"},
        {12, "NA2_14"},
        {12, "NA2_00"},
        {12, "NA2_1"},
        {12, "NA2_1a"},
        {17, "C17#03_CxBI0"},
        {17, "C17#03_CxBI9"},
        {17, "C17#40_I7#01"},
        {17, "C17#03_C"},
        {17, "C17#03_CxBI0&AI1&AI1"},
        {17, "C17#03_AxBI0"},
    };
    for (const Case& c : cases) {
        EXPECT_THROW(parseDefect(c.circuit, c.name, referenceNetlist(c.circuit, parameters)),
                     std::invalid_argument)
            << c.name;
    }
    // Numbers that do not exist raise a different exception from names that do not fit, so callers
    // can tell them apart.
    EXPECT_THROW(buildCellNetlist(18, 0, parameters), std::out_of_range);
    EXPECT_THROW(buildCellNetlist(11, 10, parameters), std::out_of_range);
}

} // namespace
