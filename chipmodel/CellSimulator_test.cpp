#include "CellSimulator.h"

#include "Catalogue.h"
#include "ChipModelTestCells.h"
#include "NandOpens.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace {

bool bit(unsigned byte, unsigned k) {
    return ((byte >> k) & 1) != 0;
}

double netVoltage(const CellSimulator& simulator, const char* net) {
    return simulator.voltages().at(static_cast<size_t>(simulator.cell().netlist.findNet(net)));
}

struct CellCase {
    int circuit;
    const char* name;
    // Expected outputs (bit k = Yk) and pass bit for an input byte.
    std::function<unsigned(unsigned)> outputs;
    std::function<bool(unsigned)> passes;
};

void expectAnswers(const CellCase& c) {
    ModelParameters parameters;
    CellSimulator simulator(c.circuit, cellNamed(c.circuit, c.name), parameters);
    for (unsigned byte = 0; byte < (1u << circuitTable[c.circuit].inputCount); ++byte) {
        uint8_t answer = simulator.answer(static_cast<uint8_t>(byte), true);
        EXPECT_EQ(answer >> 1, c.outputs(byte)) << c.name << " input " << byte;
        EXPECT_EQ(answer & 1, c.passes(byte) ? 1 : 0) << c.name << " input " << byte;
    }
}

// Stuck-at: the tied net holds its rail on every output it reaches, and the supply fails
// exactly when something drives the net the other way.
TEST(CellSimulator, NetsTiedToARailAreStuckAndDrawCurrentWhenDrivenAway) {
    auto nor = [](bool x, bool y) { return !(x || y); };
    const CellCase cases[] = {
        // NA2 input A tied to gnd: Q = 1; A's driver fights it when A = 1.
        {11, "A/gnd", [](unsigned) { return 1u; }, [](unsigned v) { return !bit(v, 0); }},
        // NA2 output tied to vdd: the nMOS pair fights it when A = B = 1.
        {11, "Q/vdd", [](unsigned) { return 1u; }, [](unsigned v) { return v != 3; }},
        // NO42 n1 = NOR(A, B) tied to gnd: Q = 0; NOR pulls up when A = B = 0.
        {0, "n1/gnd", [](unsigned) { return 0u; }, [](unsigned v) { return (v & 3) != 0; }},
        // C17 n3 tied to vdd: Y1 = NAND(n1, 1), Y2 = NAND(1, n4); I2 pulls down when
        // B = 1 and n2 = NAND(C, D) = 1.
        {16, "n3/vdd",
         [](unsigned v) {
             bool n1 = !(bit(v, 0) && bit(v, 2)), n2 = !(bit(v, 2) && bit(v, 3));
             bool n4 = !(n2 && bit(v, 4));
             return unsigned{!n1} | unsigned{!n4} << 1;
         },
         [](unsigned v) { return !(bit(v, 1) && !(bit(v, 2) && bit(v, 3))); }},
        // ON1 n1 and D tied to vdd: the pull-down of Q now ends at vdd, so Q = 1; MND, its
        // gate on vdd too, joins vdd to gnd for every vector.
        {1, "n1/D/vdd", [](unsigned) { return 1u; }, [](unsigned) { return false; }},
        // NO2 A tied to vdd: Q = 0 always; A's driver fights when A = 0.
        {13, "A/vdd", [](unsigned) { return 0u; }, [](unsigned v) { return bit(v, 0); }},
        {13, "Q/gnd", [](unsigned) { return 0u; },
         [nor](unsigned v) { return !nor(bit(v, 0), bit(v, 1)); }},
    };
    for (const CellCase& c : cases) {
        expectAnswers(c);
    }
}

// A short between signal nets draws current exactly when its nets are driven apart; the
// stronger driver sets the logic value.
TEST(CellSimulator, ShortsFailTheSupplyExactlyWhenTheirNetsAreDrivenApart) {
    auto nand = [](unsigned v) { return unsigned{!(bit(v, 0) && bit(v, 1))}; };
    const CellCase cases[] = {
        // Equal input drivers: each input keeps its own side of vdd / 2.
        {11, "A/B", nand, [](unsigned v) { return bit(v, 0) == bit(v, 1); }},
        // An input driver is far stronger than a gate: Q follows A.
        {11, "A/Q", [](unsigned v) { return unsigned{bit(v, 0)}; },
         [nand](unsigned v) { return nand(v) == unsigned{bit(v, 0)}; }},
        {14, "A/Q", [](unsigned v) { return unsigned{bit(v, 0)}; }, [](unsigned) { return false; }},
        // NO42 n1 = NOR(A, B) against n2 = NOR(C, D): the nMOS side wins, the wired AND is
        // what the NAND and inverter make of them anyway.
        {0, "n1/n2", [](unsigned v) { return unsigned{(v & 3) == 0 && (v & 12) == 0}; },
         [](unsigned v) { return ((v & 3) == 0) == ((v & 12) == 0); }},
    };
    for (const CellCase& c : cases) {
        expectAnswers(c);
    }
}

TEST(CellSimulator, TheStrongerPullWinsABridgeOfTwoGates) {
    ModelParameters parameters;
    CellSimulator simulator(0, cellNamed(0, "n1/n2"), parameters);
    // A = B = 0 lets two series pMOS pull n1 up; C = 1 lets one nMOS pull n2 down.
    simulator.step(0x4);
    EXPECT_LT(netVoltage(simulator, "n1"), parameters.vdd / 2);
    EXPECT_LT(netVoltage(simulator, "n2"), parameters.vdd / 2);
    EXPECT_GT(netVoltage(simulator, "n1"), netVoltage(simulator, "n2"));
}

// A short that closes a loop can leave two operating points; a fresh cell answers from the one
// its nodes charge into after power-up with the byte applied (the figures of a transient
// simulation from 0 V of the same netlist), not the quiet one a solve from 0 V could find.
TEST(CellSimulator, AShortThatClosesALoopSettlesWhereThePowerUpLeadsIt) {
    struct Case {
        int circuit;
        const char* name;
        uint8_t input;
        const char* net;
        double volts;
        double amperes;
        unsigned answer;
    };
    const Case cases[] = {
        // K1 = O1 = 1 in the reference, yet G9 pulls O1 down against G5 before O1 rises.
        {15, "K1/O1", 0x07, "O1", 1.914, 1.426e-3, 0x4},
        {15, "K1/O1", 0x0e, "O1", 1.914, 1.426e-3, 0x4},
        {15, "K2/O1", 0x0e, "O1", 0.741, 0.686e-3, 0x4},
        // The reference has Y1 = 1: the loop through I3 and I5 brings n3 up and Y1 down.
        {16, "n2/n4/Y2", 0x1e, "Y2", 1.784, 1.013e-3, 0x0},
        {16, "n2/n4/Y2", 0x1e, "Y1", 0.0, 1.013e-3, 0x0},
    };
    ModelParameters parameters;
    for (const Case& c : cases) {
        CellSimulator simulator(c.circuit, cellNamed(c.circuit, c.name), parameters);
        DcResult result = simulator.step(c.input);
        EXPECT_NEAR(netVoltage(simulator, c.net), c.volts, 0.01) << c.name << " " << c.net;
        EXPECT_NEAR(result.supplyCurrent, c.amperes, 0.01 * c.amperes) << c.name;
        EXPECT_TRUE(result.converged) << c.name;
        EXPECT_EQ(CellSimulator(c.circuit, cellNamed(c.circuit, c.name), parameters)
                      .answer(c.input, true),
                  c.answer)
            << c.name;
    }
}

// A latch answers from its history, as a powered board does, not from power-up: the figures of
// one ngspice transient over the same sequence (10 fF per terminal, 100 us per vector, 1 ns
// edges).
TEST(CellSimulator, ALatchingShortAnswersFromItsHistory) {
    struct Case {
        int circuit;
        const char* name;
        std::vector<uint8_t> inputs;
        std::vector<unsigned> answers; // outputs << 1 | pass
        const char* net;               // after the last vector
        double volts, amperes;
    };
    const Case cases[] = {
        // CB1 K2/O2 on 0000, 1011, 1010: quiet from power-up, latched at 1011 with O2 at
        // 0.74 V and 0.69 mA, and it stays latched at 1010.
        {15, "K2/O2", {0x0, 0xb, 0xa}, {0x1, 0x0, 0x0}, "O2", 0.741, 0.686e-3},
        // CB1 K1/O1 on 1111 then 1110: 1110 from power-up is the fight, after 1111 it is
        // quiet (both outputs high, passing).
        {15, "K1/O1", {0xf, 0xe}, {0x7, 0x7}, "O1", 5.0, 0},
    };
    ModelParameters parameters;
    for (const Case& c : cases) {
        CellSimulator simulator(c.circuit, cellNamed(c.circuit, c.name), parameters);
        for (size_t i = 0; i < c.inputs.size(); ++i) {
            EXPECT_EQ(simulator.answer(c.inputs[i], true), c.answers[i]) << c.name << " " << i;
        }
        EXPECT_NEAR(netVoltage(simulator, c.net), c.volts, 0.01) << c.name;
        DcResult again = simulator.step(c.inputs.back());
        EXPECT_NEAR(again.supplyCurrent, c.amperes, 0.01 * c.amperes + 1e-7) << c.name;
    }
    // From power-up, 1110 of K1/O1 is the fight.
    CellSimulator fresh(15, cellNamed(15, "K1/O1"), parameters);
    EXPECT_EQ(fresh.answer(0xe, true), 0x4);
    // Two cells fed the same vectors answer alike; history is per cell.
    CellSimulator first(16, cellNamed(16, "n2/n4/Y2"), parameters);
    CellSimulator second(16, cellNamed(16, "n2/n4/Y2"), parameters);
    for (uint8_t input : {0x00, 0x1e, 0x1f, 0x1e, 0x0e, 0x1e}) {
        EXPECT_EQ(first.answer(input, true), second.answer(input, true)) << int{input};
    }
}

struct Sequence {
    const char* what;
    std::vector<uint8_t> inputs;
    unsigned lastOutput;
};

void expectSequences(int circuit, const char* name, const std::vector<Sequence>& sequences) {
    ModelParameters parameters;
    for (const Sequence& s : sequences) {
        CellSimulator simulator(circuit, cellNamed(circuit, name), parameters);
        uint8_t answer = 0;
        for (uint8_t input : s.inputs) {
            answer = simulator.answer(input, true);
        }
        EXPECT_EQ(answer >> 1, s.lastOutput) << name << ": " << s.what;
        EXPECT_EQ(answer & 1, 1) << name << ": " << s.what;
    }
}

// Input byte: A is bit 0, B bit 1.
TEST(CellSimulator, AStuckOpenPmosNeedsTwoVectors) {
    // NA2_07: the source contact of MPA is open, so A = 0, B = 1 leaves Q floating.
    expectSequences(12, "NA2_07",
                    {
                        {"after 00 the floating Q still holds 1", {0x0, 0x2}, 1},
                        {"after 01 likewise", {0x1, 0x2}, 1},
                        {"after 11 it holds 0: seen", {0x3, 0x2}, 0},
                        {"a driven state reads as the reference", {0x3, 0x2, 0x0}, 1},
                    });
}

TEST(CellSimulator, AStuckOpenNmosNeedsTwoVectors) {
    // NA2_11: the drain contact of MNA is open, so A = B = 1 leaves Q floating.
    expectSequences(12, "NA2_11",
                    {
                        {"from power-up Q holds 0 V", {0x3}, 0},
                        {"after a vector that drove Q high: seen", {0x0, 0x3}, 1},
                        {"the charge stays over several vectors", {0x1, 0x3, 0x3, 0x3}, 1},
                    });
}

TEST(CellSimulator, FloatingNodesShareTheirCharge) {
    ModelParameters parameters;
    CellSimulator simulator(12, cellNamed(12, "NA2_07"), parameters);
    // 00 charges the cut-off source of MPA to vdd through MPA, 11 pulls Q to 0 with MPA off;
    // 10 joins them: one unit of capacitance near vdd and four at 0 V. While A falls, MNA
    // still conducts as MPA turns on and drains part of the charge: Q ends at 0.757 V in
    // ngspice's transient (1 ns edges, 100 us per vector), not at the vdd / 5 an instant
    // share would give.
    for (uint8_t input : {0x0, 0x3, 0x2}) {
        simulator.step(input);
    }
    EXPECT_NEAR(netVoltage(simulator, "Q"), 0.757, 0.03);
    EXPECT_NEAR(netVoltage(simulator, "cut"), netVoltage(simulator, "Q"), 1e-3);
    EXPECT_LT(netVoltage(simulator, "Q"), parameters.vdd / 5);
}

TEST(CellSimulator, CutLinesSitAtZeroAndGateStubsFollowTheirCoupling) {
    ModelParameters parameters;
    // NA2_01: input line A cut off; at 0 V it is a logic 0 for both transistors.
    expectAnswers({12, "NA2_01", [](unsigned) { return 1u; }, [](unsigned) { return true; }});
    // NA2_04: the gate stub of MNA follows Q and the stack node n1 (and gnd, its bulk), which
    // keeps MNA on while Q is high: with A = 0 and B = 1 MPA and the nMOS pair conduct together.
    CellSimulator stub(12, cellNamed(12, "NA2_04"), parameters);
    for (unsigned byte : {0u, 1u, 2u, 3u, 2u, 0u}) {
        DcResult result = stub.step(static_cast<uint8_t>(byte));
        EXPECT_EQ(result.supplyCurrent >= parameters.currentThreshold, byte == 0x2) << byte;
        double divider =
            parameters.gateCoupling / 2 * (netVoltage(stub, "Q") + netVoltage(stub, "G1.n1"));
        EXPECT_NEAR(netVoltage(stub, "cut"), divider, 1e-6) << byte;
    }
}

// A floating output keeps its charge at any supply: at vdd 1.6 V the stub of NA2_04 stays
// below the threshold, so 11 after 00 leaves Q high from 00 (a fail, as ngspice shows),
// where a fixed fraction of vdd would have read 0.
TEST(CellSimulator, FloatingChargeHoldsAtALowSupply) {
    ModelParameters parameters;
    parameters.vdd = 1.6;
    CellSimulator cell(12, cellNamed(12, "NA2_04"), parameters);
    cell.answer(0x0, true);
    EXPECT_EQ(cell.answer(0x3, true) >> 1, 1);
    // It loses some to MNA's subthreshold current (the stub sits at 0.72 V, just below the
    // threshold) over the dwell, and stays well above vdd / 2.
    EXPECT_GT(netVoltage(cell, "Q"), 1.0);
    // From power-up Q has no charge to hold.
    CellSimulator fresh(12, cellNamed(12, "NA2_04"), parameters);
    EXPECT_EQ(fresh.answer(0x3, true) >> 1, 0);
}

TEST(CellSimulator, BicmOffReadsPass) {
    ModelParameters parameters;
    CellSimulator simulator(11, cellNamed(11, "A/B"), parameters);
    EXPECT_EQ(simulator.answer(0x1, true) & 1, 0);
    EXPECT_EQ(simulator.answer(0x1, false) & 1, 1);
    EXPECT_EQ(simulator.answer(0x1, false) >> 1, simulator.answer(0x1, true) >> 1);
}

TEST(CellSimulator, BitsAboveTheInputsAreIgnored) {
    ModelParameters parameters;
    CellSimulator simulator(14, 0, parameters);
    EXPECT_EQ(simulator.answer(0xfe, true), simulator.answer(0x00, true));
    EXPECT_EQ(simulator.answer(0xff, true), simulator.answer(0x01, true));
}

TEST(CellSimulator, TheSameVectorsGiveTheSameAnswers) {
    ModelParameters parameters;
    const std::vector<uint8_t> inputs = {0x1f, 0x00, 0x15, 0x0a, 0x1f, 0x03, 0x1c, 0x00};
    for (int cell : {1, 20, 40, 60, 83, 95}) {
        CellSimulator first(17, cell, parameters), second(17, cell, parameters);
        for (uint8_t input : inputs) {
            EXPECT_EQ(first.answer(input, true), second.answer(input, true)) << cell;
        }
    }
}

// A cell put back where a prefix left it answers what follows as a fresh cell that was given
// the prefix: the searches that try vector after vector from one point rely on it.
TEST(CellSimulator, ACellPutBackAfterAPrefixAnswersAsIfItHadRunThePrefix) {
    ModelParameters parameters;
    const std::vector<uint8_t> prefix = {0x1f, 0x00, 0x15};
    const std::vector<std::vector<uint8_t>> trials = {{0x0a}, {0x1c, 0x03}, {0x00, 0x1f}, {0x15}};
    // Opens of circuit 17 and its good cell; shorts of CB1 and C17, some closing loops.
    for (const auto& [circuit, cell] : {std::pair{17, 0}, {17, 1}, {17, 20}, {17, 40}, {17, 60},
                                        {17, 83}, {15, 5}, {15, 30}, {16, 10}, {16, 40}}) {
        CellSimulator searched(circuit, cell, parameters);
        for (uint8_t input : prefix) {
            searched.answer(input, true);
        }
        const CellState afterPrefix = searched.state();
        for (const std::vector<uint8_t>& trial : trials) {
            searched.restore(afterPrefix);
            CellSimulator fresh(circuit, cell, parameters);
            for (uint8_t input : prefix) {
                fresh.answer(input, true);
            }
            for (uint8_t input : trial) {
                AnalogReading freshReading, searchedReading;
                EXPECT_EQ(searched.answer(input, true, &searchedReading),
                          fresh.answer(input, true, &freshReading))
                    << circuit << "/" << cell << " input " << int(input);
                EXPECT_EQ(searchedReading.supplyCurrent, freshReading.supplyCurrent);
            }
        }
    }
}

// The stuck-open pMOS cells that exhaustive vectors in ascending order miss: the first byte of
// the pair sets the floating net against the reference, the second lets it float and shows it.
TEST(CellSimulator, CellsAscendingOrderMissesAreSeenByTheirPair) {
    struct Case {
        int circuit;
        int cell;
        uint8_t first, second;
    };
    const Case cases[] = {
        {12, 7, 0x3, 0x2},    {12, 8, 0x3, 0x2},    {12, 9, 0x3, 0x1},    {12, 10, 0x3, 0x1},
        {17, 26, 0x04, 0x01}, {17, 37, 0x0c, 0x0a}, {17, 38, 0x0c, 0x0a}, {17, 39, 0x0c, 0x06},
        {17, 40, 0x08, 0x06}, {17, 52, 0x02, 0x0e}, {17, 53, 0x00, 0x0e},
    };
    ModelParameters parameters;
    for (const Case& c : cases) {
        for (uint8_t before : {0x00, 0x01, 0x02, 0x03, 0x1f}) {
            CellSimulator reference(c.circuit, 0, parameters), cell(c.circuit, c.cell, parameters);
            uint8_t answers[2] = {};
            for (CellSimulator* simulator : {&reference, &cell}) {
                simulator->answer(before, true);
                simulator->answer(c.first, true);
                answers[simulator == &cell] = simulator->answer(c.second, true);
            }
            EXPECT_NE(answers[0], answers[1])
                << c.circuit << " " << c.cell << " after " << int{before};
        }
    }
}

} // namespace

namespace {

double largestCurrent(int circuit, int cell, const ModelParameters& parameters) {
    CellSimulator simulator(circuit, cell, parameters);
    double largest = 0;
    for (unsigned byte = 0; byte < (1u << circuitTable[circuit].inputCount); ++byte) {
        largest = std::max(largest, simulator.step(static_cast<uint8_t>(byte)).supplyCurrent);
    }
    return largest;
}

// A good cell draws what its junctions and its off transistors leak: nothing without the
// leakage model, a few tens of pA at room temperature, growing steeply when hot, and always far
// below the default threshold.
TEST(CellSimulator, AGoodCellDrawsItsLeakage) {
    ModelParameters none;
    none.junctionLeakage = 0;
    none.subthresholdSlope = 1; // no subthreshold current
    for (int circuit : {11, 15, 16}) {
        double without = largestCurrent(circuit, 0, none);
        EXPECT_LT(without, 1e-11) << circuit;
        double previous = without, room = 0;
        for (double celsius : {27.0, 85.0, 125.0}) {
            ModelParameters hot;
            hot.temperature = celsius;
            double current = largestCurrent(circuit, 0, hot);
            EXPECT_GT(current, previous) << circuit << " at " << celsius;
            EXPECT_LT(current, hot.currentThreshold / 100) << circuit << " at " << celsius;
            room = room > 0 ? room : current;
            previous = current;
        }
        EXPECT_GT(previous, 10 * room) << circuit;
        EXPECT_GT(previous, 1e-10) << circuit;
    }
}

// In every parameter set of the ngspice check a good cell passes the default threshold.
TEST(CellSimulator, AGoodCellPassesInEveryParameterSetOfTheCheck) {
    const std::vector<std::pair<const char*, const char*>> sets[] = {
        {},
        {{"vdd", "3.0"}},
        {{"bridgeResistance", "2000"}, {"railShortResistance", "2000"}},
        {{"temperature", "125"}},
    };
    for (const auto& settings : sets) {
        ModelParameters parameters;
        for (const auto& [name, value] : settings) {
            ASSERT_TRUE(setModelParameter(parameters, name, value));
        }
        for (int circuit = 0; circuit < circuitCount(); ++circuit) {
            EXPECT_LT(largestCurrent(circuit, referenceCell(circuit), parameters),
                      parameters.currentThreshold / 100)
                << "circuit " << circuit << " vdd " << parameters.vdd << " at "
                << parameters.temperature;
        }
    }
}

// A rail short has a resistance: the current of an input driver fighting it falls as it
// grows, towards vdd over the two resistances in series.
TEST(CellSimulator, ARailShortDrawsLessThroughAHigherResistance) {
    const int cell = cellNamed(11, "A/gnd");
    double previous = 1;
    for (double ohms : {1.0, 10.0, 1e3, 1e5}) {
        ModelParameters parameters;
        parameters.railShortResistance = ohms;
        CellSimulator simulator(11, cell, parameters);
        double current = simulator.step(0x1).supplyCurrent;
        EXPECT_NEAR(current, parameters.vdd / (ohms + parameters.inputDriverResistance),
                    0.02 * current)
            << ohms;
        EXPECT_LT(current, previous) << ohms;
        previous = current;
    }
    // Beyond some kilohms the driver wins: A reads 1 and the NAND follows.
    ModelParameters weak;
    weak.railShortResistance = 1e5;
    EXPECT_EQ(CellSimulator(11, cell, weak).answer(0x3, true) >> 1, 0);
}

// With the monitor after the input drivers, a driver fighting a short no longer shows.
TEST(CellSimulator, TheMonitorMaySitAfterTheInputDrivers) {
    ModelParameters parameters;
    parameters.monitorIncludesInputDrivers = false;
    CellSimulator inputShort(11, cellNamed(11, "A/gnd"), parameters);
    EXPECT_EQ(inputShort.answer(0x1, true) & 1, 1);
    // A gate fighting a short still draws from the monitored supply.
    CellSimulator outputShort(11, cellNamed(11, "Q/gnd"), parameters);
    EXPECT_EQ(outputShort.answer(0x0, true) & 1, 0);
}

} // namespace
