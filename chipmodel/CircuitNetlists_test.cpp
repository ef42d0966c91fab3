/*
 * Checks the fault-free circuits by their simulated behaviour, their structure and the names of
 * their inner nodes, and checks that bad gate forms are refused. The formulas give the expected
 * outputs, which the first test compares with the simulated answers over every input byte. The
 * structural tests build netlists with referenceNetlist() and inspect nets and transistors without
 * simulating. The circuit number ties these together, as it indexes the formulas, the catalogue's
 * table and the netlists alike.
 */
#include "CircuitNetlists.h"

#include "Catalogue.h"
#include "CellSimulator.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Outputs of a circuit's formula: bit k = Yk. Input bit 0 is input A.
using Formula = std::function<unsigned(bool a, bool b, bool c, bool d, bool e, unsigned byte)>;

bool nand(bool x, bool y) {
    return !(x && y);
}

// c17 in its own numbering: inputs 1, 2, 3, 6, 7; outputs 22 and 23.
unsigned iscasC17(bool n1, bool n2, bool n3, bool n6, bool n7) {
    bool n10 = nand(n1, n3), n11 = nand(n3, n6);
    bool n16 = nand(n2, n11), n19 = nand(n11, n7);
    // Net 22 goes to bit 0 and net 23 to bit 1, since << binds tighter than |. With only n1 and n3
    // high, n10 is 0 and n11, n16 and n19 are 1, so the result is 1.
    return unsigned{nand(n10, n16)} | unsigned{nand(n16, n19)} << 1;
}

// docs/cb1.md, rows 0x0 to 0xf: O1 (Y0) and O2 (Y1).
const bool cb1O1[16] = {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 1, 1};
// Both tables are indexed by the whole input byte, so they cover four inputs and no more. Row 0x2
// has only O2 set and gives 2; row 0x7 has both and gives 3.
const bool cb1O2[16] = {0, 0, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1};

// The position in this array is the circuit number, so the order must follow the catalogue. A
// circuit without an entry would leave an empty std::function, which throws when called.
const Formula formulas[18] = {
    [](bool a, bool b, bool c, bool d, bool, unsigned) {
        // Reduces to a four-input NOR, the same function as entry 6: only input 0 gives 1.
        return unsigned{!nand(!(a || b), !(c || d))};
    },
    [](bool a, bool b, bool c, bool d, bool, unsigned) { return unsigned{nand(a || b, c || d)}; },
    [](bool a, bool b, bool c, bool d, bool, unsigned) { return unsigned{!((a || b) && c && d)}; },
    [](bool a, bool b, bool c, bool d, bool, unsigned) {
        return unsigned{!((a && b) || (c && d))};
    },
    [](bool a, bool b, bool c, bool d, bool, unsigned) { return unsigned{!((a && b) || c || d)}; },
    [](bool a, bool b, bool c, bool d, bool, unsigned) { return unsigned{!(a && b && c && d)}; },
    [](bool a, bool b, bool c, bool d, bool, unsigned) { return unsigned{!(a || b || c || d)}; },
    [](bool a, bool b, bool c, bool, bool, unsigned) { return unsigned{!(a || b || c)}; },
    [](bool a, bool b, bool c, bool, bool, unsigned) { return unsigned{!(a && b && c)}; },
    [](bool a, bool b, bool, bool, bool, unsigned) { return unsigned{a != b}; },
    [](bool a, bool b, bool, bool, bool, unsigned) { return unsigned{a == b}; },
    [](bool a, bool b, bool, bool, bool, unsigned) { return unsigned{nand(a, b)}; },
    [](bool a, bool b, bool, bool, bool, unsigned) { return unsigned{nand(a, b)}; },
    [](bool a, bool b, bool, bool, bool, unsigned) { return unsigned{!(a || b)}; },
    [](bool a, bool, bool, bool, bool, unsigned) { return unsigned{!a}; },
    [](bool, bool, bool, bool, bool, unsigned byte) {
        return unsigned{cb1O1[byte]} | unsigned{cb1O2[byte]} << 1;
    },
    [](bool a, bool b, bool c, bool d, bool e, unsigned) { return iscasC17(a, b, c, d, e); },
    [](bool a, bool b, bool c, bool d, bool e, unsigned) { return iscasC17(a, b, c, d, e); },
};

TEST(CircuitNetlists, EveryReferenceCellAnswersItsFormulaAndPasses) {
    ModelParameters parameters;
    for (int circuit = 0; circuit < circuitCount(); ++circuit) {
        // One simulator serves all vectors of a circuit, so whatever state a vector leaves is
        // there when the next one is applied.
        CellSimulator reference(circuit, referenceCell(circuit), parameters);
        unsigned vectors = 1u << circuitTable[circuit].inputCount;
        // Twice through, so that no state left by one vector changes the next.
        for (unsigned pass = 0; pass < 2; ++pass) {
            for (unsigned byte = 0; byte < vectors; ++byte) {
                auto bit = [&](unsigned k) { return ((byte >> k) & 1) != 0; };
                // Y0 is expected in bit 1 of the answer, Y1 in bit 2, and bit 0 is expected to be
                // 1 throughout. A two-input NAND thus answers 3 for input 0 and 1 for input 3.
                unsigned expected =
                    formulas[circuit](bit(0), bit(1), bit(2), bit(3), bit(4), byte) << 1 | 1;
                EXPECT_EQ(reference.answer(static_cast<uint8_t>(byte), true), expected)
                    << "circuit " << circuit << " input " << byte;
                // The byte is applied again right after answer(), and the supply current must stay
                // below the bound for every vector, not just on average.
                EXPECT_LT(reference.step(static_cast<uint8_t>(byte)).supplyCurrent, 1e-7)
                    << "circuit " << circuit << " input " << byte;
            }
        }
    }
}

TEST(CircuitNetlists, ShapesMatchTheCatalogue) {
    ModelParameters parameters;
    for (int circuit = 0; circuit < circuitCount(); ++circuit) {
        Netlist netlist = referenceNetlist(circuit, parameters);
        EXPECT_EQ(netlist.inputs.size(), circuitTable[circuit].inputCount) << circuit;
        EXPECT_EQ(netlist.outputs.size(), circuitTable[circuit].outputCount) << circuit;
        EXPECT_EQ(netlist.nets[gndNet], "gnd");
        EXPECT_EQ(netlist.nets[vddNet], "vdd");
        // Static CMOS: one pMOS and one nMOS per gate port.
        size_t ports = 0;
        // Ports are counted per gate, so a net that feeds two gates counts twice. A lone two-input
        // NAND has 2 ports and so 4 transistors.
        for (const LogicGate& gate : netlist.gates) {
            ports += gate.fanins.size();
        }
        EXPECT_EQ(netlist.transistors.size(), 2 * ports) << circuit;
        for (const Transistor& t : netlist.transistors) {
            EXPECT_EQ(t.bulk, t.type == MosType::nmos ? gndNet : vddNet) << t.name;
            // The ratios hold for every transistor, including those in series stacks, which are
            // not widened.
            EXPECT_DOUBLE_EQ(t.wOverL, t.type == MosType::nmos ? 2.0 : 4.0) << t.name;
        }
    }
}

// Looks transistors up by name and compares the net names at both ends. The drain is the end
// towards the output in both networks, so a pMOS source faces vdd. Joining nodes have bare names,
// while other stack nodes carry the gate's name, as G1.n1 does in the plain NAND of circuit 11.
TEST(CircuitNetlists, ComplexGatesNameTheirJoiningNode) {
    struct Case {
        int circuit;
        const char* transistor;
        const char* drain;
        const char* source;
    };
    // The node n1 (n2 in EN1, n3 in EO1) lies between the parallel groups of one network.
    const Case cases[] = {
        {1, "G1.MNA", "Q", "n1"},     {1, "G1.MNC", "n1", "gnd"},   {2, "G1.MNB", "Q", "n1"},
        {2, "G1.MNC", "n1", "G1.n2"}, {3, "G1.MPA", "Q", "n1"},     {3, "G1.MPD", "n1", "vdd"},
        {4, "G1.MPB", "Q", "n1"},     {4, "G1.MPC", "n1", "G1.p2"}, {9, "G3.MPC", "n3", "vdd"},
        {10, "G2.MNC", "n2", "gnd"},  {11, "G1.MNA", "Q", "G1.n1"},
    };
    ModelParameters parameters;
    for (const Case& c : cases) {
        Netlist netlist = referenceNetlist(c.circuit, parameters);
        int t = netlist.findTransistor(c.transistor);
        // A negative index means the name was not found; the assertion ends the test before it
        // could index the transistor list.
        ASSERT_GE(t, 0) << c.transistor;
        EXPECT_EQ(netlist.nets[netlist.transistors[t].drain], c.drain) << c.transistor;
        EXPECT_EQ(netlist.nets[netlist.transistors[t].source], c.source) << c.transistor;
    }
}

TEST(CircuitNetlists, MalformedGateFormsAreRefused) {
    ModelParameters parameters;
    // In order: an empty form, a missing operand, an unclosed parenthesis, a letter beyond the two
    // fan-ins, an unknown operator and a stray closing parenthesis.
    for (const char* form : {"", "A&", "(A|B", "A|C", "A+B", "A&B)"}) {
        // Each form gets a new netlist, so nothing a refused gate may have added reaches the next
        // case.
        Netlist netlist;
        netlist.nets = {"gnd", "vdd"};
        EXPECT_THROW(addGate(netlist, GateSpec{"G1", form, {"A", "B"}, "Q"}, parameters),
                     std::invalid_argument)
            << form;
    }
}

} // namespace
