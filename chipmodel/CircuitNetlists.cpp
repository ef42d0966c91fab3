#include "CircuitNetlists.h"

#include <stdexcept>

namespace {

const std::vector<std::string> abcd = {"A", "B", "C", "D"};
const std::vector<std::string> q = {"Q"};

CircuitDesign singleGate(std::vector<std::string> inputs, std::string pullDown,
                         std::vector<std::pair<std::string, std::string>> junctions = {}) {
    std::vector<std::string> fanins = inputs;
    return CircuitDesign{
        std::move(inputs),
        q,
        {GateSpec{"G1", std::move(pullDown), std::move(fanins), "Q", std::move(junctions)}}};
}

// c17 in this chip's net names: inputs 1, 2, 3, 6, 7 = A..E; 10, 11, 16, 19 = n1..n4;
// 22, 23 = Y1, Y2. Each gate's first fanin is its port A.
CircuitDesign c17() {
    return CircuitDesign{
        {"A", "B", "C", "D", "E"},
        {"Y1", "Y2"},
        {
            GateSpec{"I0", "A&B", {"A", "C"}, "n1"},
            GateSpec{"I1", "A&B", {"C", "D"}, "n2"},
            GateSpec{"I2", "A&B", {"B", "n2"}, "n3"},
            GateSpec{"I3", "A&B", {"n2", "E"}, "n4"},
            GateSpec{"I4", "A&B", {"n1", "n3"}, "Y1"},
            GateSpec{"I5", "A&B", {"n3", "n4"}, "Y2"},
        },
    };
}

// CB1 as documented in docs/cb1.md: inputs I1..I4, outputs O1, O2.
CircuitDesign cb1() {
    return CircuitDesign{
        {"I1", "I2", "I3", "I4"},
        {"O1", "O2"},
        {
            GateSpec{"G1", "A&B", {"I1", "I3"}, "N1"},
            GateSpec{"G2", "A|B", {"I2", "I4"}, "N2"},
            GateSpec{"G3", "A&B", {"I3", "I4"}, "N3"},
            GateSpec{"G4", "A|B", {"I1", "I2"}, "N4"},
            GateSpec{"G5", "A&B", {"N1", "N3"}, "K1"},
            GateSpec{"G6", "A|B", {"N2", "N4"}, "K2"},
            GateSpec{"G7", "A&B", {"K1", "K2"}, "N5"},
            GateSpec{"G8", "A|B", {"K1", "K2"}, "N6"},
            GateSpec{"G9", "A|B", {"N5", "N6"}, "O1"},
            GateSpec{"G10", "A", {"N6"}, "O2"},
        },
    };
}

std::vector<CircuitDesign> makeDesigns() {
    std::vector<CircuitDesign> designs;
    // 0 NO42: NOT( NAND( NOR(A,B), NOR(C,D) ) ), one gate per operator.
    designs.push_back(CircuitDesign{abcd,
                                    q,
                                    {
                                        GateSpec{"G1", "A|B", {"A", "B"}, "n1"},
                                        GateSpec{"G2", "A|B", {"C", "D"}, "n2"},
                                        GateSpec{"G3", "A&B", {"n1", "n2"}, "n3"},
                                        GateSpec{"G4", "A", {"n3"}, "Q"},
                                    }});
    // 1 ON1: one OAI22; n1 joins the two parallel nMOS pairs.
    designs.push_back(singleGate(abcd, "(A|B)&(C|D)", {{"G1.n1", "n1"}}));
    // 2 ON3: one OAI211; n1 lies below the parallel pair A, B.
    designs.push_back(singleGate(abcd, "(A|B)&C&D", {{"G1.n1", "n1"}}));
    // 3 AN1: one AOI22; n1 joins the two parallel pMOS pairs.
    designs.push_back(singleGate(abcd, "(A&B)|(C&D)", {{"G1.p1", "n1"}}));
    // 4 AN3: one AOI211; n1 lies below the parallel pMOS pair A, B.
    designs.push_back(singleGate(abcd, "(A&B)|C|D", {{"G1.p1", "n1"}}));
    designs.push_back(singleGate(abcd, "A&B&C&D"));          // 5 NA4
    designs.push_back(singleGate(abcd, "A|B|C|D"));          // 6 NO4
    designs.push_back(singleGate({"A", "B", "C"}, "A|B|C")); // 7 NO3
    designs.push_back(singleGate({"A", "B", "C"}, "A&B&C")); // 8 NA3
    // 9 EO1: two inverters and an AOI22, Q = NOT( A.B + A'.B' ); n3 joins the pMOS pairs.
    designs.push_back(CircuitDesign{
        {"A", "B"},
        q,
        {
            GateSpec{"G1", "A", {"A"}, "n1"},
            GateSpec{"G2", "A", {"B"}, "n2"},
            GateSpec{"G3", "(A&B)|(C&D)", {"A", "B", "n1", "n2"}, "Q", {{"G3.p1", "n3"}}},
        }});
    // 10 EN1: a NAND and an OAI21, Q = NOT( (A+B).NAND(A,B) ); n2 lies below the nMOS pair.
    designs.push_back(
        CircuitDesign{{"A", "B"},
                      q,
                      {
                          GateSpec{"G1", "A&B", {"A", "B"}, "n1"},
                          GateSpec{"G2", "(A|B)&C", {"A", "B", "n1"}, "Q", {{"G2.n1", "n2"}}},
                      }});
    designs.push_back(singleGate({"A", "B"}, "A&B")); // 11 NA2
    designs.push_back(singleGate({"A", "B"}, "A&B")); // 12 NA2 with opens
    designs.push_back(singleGate({"A", "B"}, "A|B")); // 13 NO2
    designs.push_back(singleGate({"A"}, "A"));        // 14 IN1
    designs.push_back(cb1());                         // 15 CB1
    designs.push_back(c17());                         // 16 C17 with shorts
    designs.push_back(c17());                         // 17 C17 with opens
    return designs;
}

} // namespace

const CircuitDesign& circuitDesign(int circuit) {
    static const std::vector<CircuitDesign> designs = makeDesigns();
    if (circuit < 0 || circuit >= static_cast<int>(designs.size())) {
        throw std::out_of_range("no circuit " + std::to_string(circuit));
    }
    return designs[static_cast<size_t>(circuit)];
}

Netlist referenceNetlist(int circuit, const ModelParameters& parameters) {
    const CircuitDesign& design = circuitDesign(circuit);
    Netlist netlist;
    netlist.nets = {"gnd", "vdd"};
    for (const std::string& input : design.inputs) {
        netlist.inputs.push_back(netlist.netNamed(input));
    }
    for (const GateSpec& gate : design.gates) {
        addGate(netlist, gate, parameters);
    }
    for (const std::string& output : design.outputs) {
        netlist.outputs.push_back(netlist.netNamed(output));
    }
    return netlist;
}
