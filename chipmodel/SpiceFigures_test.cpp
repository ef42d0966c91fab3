// Figures ngspice gives for chosen cells and sequences, measured with the decks of the ngspice
// check (chipmodel-spice: the model's netlists and parameters, each vector applied for the dwell
// time with inputEdgeTime edges, 10 fF per terminal), and pinned here against the model.
#include "CellSimulator.h"

#include "ChipModelTestCells.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Step {
    uint8_t input;
    double amperes; // ngspice's supply current at the end of the vector; < 0: not pinned
    double volts;   // ngspice's level of output Y0 (or of `net`); < 0: not pinned
};

struct Figures {
    const char* what;
    int circuit;
    const char* cell; // nullptr: the reference cell
    std::vector<std::pair<const char*, const char*>> settings;
    std::vector<Step> steps;
    double currentShare = 0.02; // relative tolerance of the currents
    double voltTolerance = 0.03;
    const char* net = nullptr; // the net whose volts are pinned, Y0's when null
};

void expectFigures(const Figures& f) {
    ModelParameters parameters;
    for (const auto& [name, value] : f.settings) {
        ASSERT_TRUE(setModelParameter(parameters, name, value)) << name;
    }
    int cell = f.cell ? cellNamed(f.circuit, f.cell) : 0;
    CellSimulator simulator(f.circuit, cell, parameters);
    const int net = f.net ? simulator.cell().netlist.findNet(f.net) : simulator.cell().netlist.outputs[0];
    for (size_t i = 0; i < f.steps.size(); ++i) {
        const Step& s = f.steps[i];
        DcResult result = simulator.step(s.input);
        if (s.amperes >= 0) {
            EXPECT_NEAR(result.supplyCurrent, s.amperes, f.currentShare * s.amperes)
                << f.what << ", step " << i;
        }
        if (s.volts >= 0) {
            EXPECT_NEAR(simulator.voltages().at(static_cast<size_t>(net)), s.volts, f.voltTolerance)
                << f.what << ", step " << i;
        }
    }
}

// A good cell's quiescent current is its junctions' leakage, n diffusions included (the current
// a driven node's junction draws comes through the transistor that drives it), and the
// subthreshold current of its off transistors.
TEST(SpiceFigures, AReferenceCellLeaksAsInNgspice) {
    const Figures cases[] = {
        {"NA2 at 27 C", 11, nullptr, {}, {{0x0, 1.1010e-13, 5.0}, {0x2, 1.1010e-13, 5.0}, {0x3, 2.2004e-13, 0.0}}},
        {"NA2 at 125 C", 11, nullptr, {{"temperature", "125"}},
         {{0x0, 1.02453e-9, 5.0}, {0x1, 3.0735e-9, 5.0}, {0x2, 1.02453e-9, 5.0}, {0x3, 2.04902e-9, 0.0}}},
        {"CB1 at 125 C", 15, nullptr, {{"temperature", "125"}},
         {{0x0, 1.4343e-8, 0.0}, {0x5, 1.6392e-8, 0.0}, {0xa, 1.6392e-8, 0.0}, {0xf, 1.5368e-8, 5.0}}},
    };
    for (const Figures& f : cases) {
        expectFigures(f);
    }
}

// Where ngspice and the board's timing decide: a hot gate stub that fails current after one
// pair of vectors, a floating stack that a hot chip's junctions empty within the dwell but not
// within 20 ns, a hazard that drains a floating output, and which of a latch's two operating
// points a history reaches.
TEST(SpiceFigures, SequencesEndAsInNgspice) {
    const Figures cases[] = {
        // C17 I2's gate stub of port A (net B): at 125 degrees C the stub holds I2's nMOS half on
        // after 00000 -> 11010, and the gates downstream draw 21.5 uA: a fail.
        {"17/47 at 125 C", 17, "C17#47_I2#04", {{"temperature", "125"}},
         {{0x00, 1.8542e-4, -1}, {0x1a, 2.1537e-5, -1}}},
        // NA2_12 (the nMOS stack's source contact open) holds Q after 00, 11 at room
        // temperature; hot, its junctions empty it within the 100 us dwell ...
        {"NA2_12 at 27 C", 12, "NA2_12", {}, {{0x0, -1, 5.0}, {0x3, -1, 3.285}, {0x3, -1, 3.285}}},
        {"NA2_12 at 125 C", 12, "NA2_12", {{"temperature", "125"}},
         {{0x0, 1.0245e-9, 5.0}, {0x3, 2.049e-9, 0.361}, {0x3, 2.049e-9, 0.0242}}},
        // ... but not within 20 ns.
        {"NA2_12 at 125 C, 20 ns", 12, "NA2_12", {{"temperature", "125"}, {"dwellTime", "2e-8"}},
         {{0x0, -1, 5.0}, {0x3, -1, 3.281}, {0x3, -1, 3.281}}},
        // C17 I4 with its port-B pMOS's source open: after 1f, 1b the pull-down conducts for
        // the gate delay between n1 rising and n3 falling and drains the floating Y1.
        {"17/78 hazard", 17, "C17#78_I4#09", {}, {{0x00, -1, 0.0}, {0x1f, -1, 5.0}, {0x1b, -1, 0.749}},
         0.02, 0.05},
        // CB1 K2/O2: quiet from power-up, latched at 1011 (O2 at 0.74 V, 0.69 mA), still
        // latched at 1010.
        {"CB1 K2/O2 latch", 15, "K2/O2", {},
         {{0x0, -1, 0.0}, {0xb, 6.8658e-4, 0.7415}, {0xa, 6.8658e-4, 0.7415}}, 0.02, 0.03, "O2"},
        // CB1 K1/O1 at 1110: from power-up the fight (O1 1.91 V, 1.43 mA), after 1111 quiet.
        {"CB1 K1/O1 from power-up", 15, "K1/O1", {}, {{0xe, 1.4265e-3, 1.9146}}, 0.02, 0.03, "O1"},
        // (Picoamperes of subthreshold tails still charging stack nodes: within 15 %.)
        {"CB1 K1/O1 after 1111", 15, "K1/O1", {}, {{0xf, 2.311e-12, 5.0}, {0xe, 9.237e-12, 5.0}},
         0.15, 0.03, "O1"},
    };
    for (const Figures& f : cases) {
        expectFigures(f);
    }
}

} // namespace
