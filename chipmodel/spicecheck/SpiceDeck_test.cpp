#include "SpiceDeck.h"

#include "Catalogue.h"
#include "ChipModelTestCells.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> deckLines(const std::string& deck) {
    std::vector<std::string> lines;
    std::istringstream in(deck);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> linesStarting(const std::vector<std::string>& lines,
                                       const std::string& prefix) {
    std::vector<std::string> found;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(found),
                 [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
    return found;
}

struct Deck {
    CellNetlist cell;
    std::vector<std::string> lines;
};

Deck dcDeck(int circuit, const std::string& name, const std::vector<uint8_t>& vectors) {
    ModelParameters parameters;
    Deck deck{buildCellNetlist(circuit,
                               name.empty() ? referenceCell(circuit) : cellNamed(circuit, name),
                               parameters),
              {}};
    std::ostringstream out;
    writeDcDeck(out, deck.cell, parameters, vectors);
    deck.lines = deckLines(out.str());
    return deck;
}

} // namespace

TEST(SpiceDeck, NodesAreRailsOrNumberedNamesThatSpiceCannotConfuse) {
    ModelParameters parameters;
    CellNetlist c17 = buildCellNetlist(16, referenceCell(16), parameters);
    EXPECT_EQ(spiceNode(c17, gndNet), "0");
    EXPECT_EQ(spiceNode(c17, vddNet), "vdd");
    int junction = c17.netlist.findNet("I0.n1");
    EXPECT_EQ(spiceNode(c17, junction), "n" + std::to_string(junction) + "_i0_n1");
    // CB1 has nets N1 (a gate output) and G1.n1 (a junction): case-blind SPICE keeps them apart.
    CellNetlist cb1 = buildCellNetlist(15, referenceCell(15), parameters);
    EXPECT_NE(spiceNode(cb1, cb1.netlist.findNet("N1")),
              spiceNode(cb1, cb1.netlist.findNet("G1.n1")));
}

TEST(SpiceDeck, ReferenceDeckHoldsTheModelsTransistorsParametersDriversAndReadOut) {
    Deck deck = dcDeck(11, "", {0, 1, 2, 3});
    const std::vector<std::string>& lines = deck.lines;
    EXPECT_EQ(
        linesStarting(lines, ".model kerbitn"),
        std::vector<std::string>{".model kerbitn nmos level=1 vto=0.8 kp=0.00012 lambda=0.01 is=0"});
    EXPECT_EQ(
        linesStarting(lines, ".model kerbitp"),
        std::vector<std::string>{".model kerbitp pmos level=1 vto=-0.9 kp=4e-05 lambda=0.01 is=0"});
    EXPECT_EQ(linesStarting(lines, "vdd "), std::vector<std::string>{"vdd vdd 0 dc 5"});
    EXPECT_EQ(linesStarting(lines, "m").size(), deck.cell.netlist.transistors.size());
    std::string q = spiceNode(deck.cell, deck.cell.netlist.findNet("Q"));
    std::string a = spiceNode(deck.cell, deck.cell.netlist.findNet("A"));
    EXPECT_EQ(linesStarting(lines, "m0_g1_mpa "),
              std::vector<std::string>{"m0_g1_mpa " + q + ' ' + a + " vdd vdd kerbitp w=4u l=1u"});
    EXPECT_EQ(linesStarting(lines, "rin0 "), std::vector<std::string>{"rin0 drv0 " + a + " 50"});
    EXPECT_TRUE(linesStarting(lines, "rbridge").empty());
    EXPECT_TRUE(linesStarting(lines, "vfix").empty());
    // One operating point per vector, each announced and read out.
    EXPECT_EQ(linesStarting(lines, "op").size(), 4u);
    EXPECT_EQ(linesStarting(lines, "print y0_2 supply_2").size(), 1u);
    EXPECT_EQ(linesStarting(lines, "let y0_3 = v(" + q + ")").size(), 1u);
    EXPECT_EQ(linesStarting(lines, "alter vin1 dc=5").size(), 2u);
    EXPECT_EQ(linesStarting(lines, "let supply_1 = -i(vdd) - i(vin0)*v(drv0)/5 - i(vin1)*v(drv1)/5")
                  .size(),
              1u);
}

TEST(SpiceDeck, DefectsAppearAsTheModelAppliesThem) {
    struct Case {
        int circuit;
        const char* name;
        const char* expectedPrefix; // a line only the defect brings
        size_t expectedCount;
    };
    const Case cases[] = {
        {11, "A/Q", "rbridge0 n2_a n4_q 100", 1},
        // Three nets meet at a centre node through half the bridge resistance each.
        {16, "n2/n4/Y2", "rbridge", 3},
        // A stuck-at net meets its rail through the rail-short resistance.
        {11, "A/gnd", "rbridge0 n2_a 0 10", 1},
        // A gate cut off at its transistor follows its drain, source and bulk.
        {12, "NA2_03", "bstub0", 1},
        // A cut input line sits at 0 V.
        {12, "NA2_01", "vfix", 1},
    };
    for (const Case& c : cases) {
        Deck deck = dcDeck(c.circuit, c.name, {0});
        EXPECT_EQ(linesStarting(deck.lines, c.expectedPrefix).size(), c.expectedCount) << c.name;
    }
    Deck star = dcDeck(16, "n2/n4/Y2", {0});
    for (const std::string& line : linesStarting(star.lines, "rbridge")) {
        EXPECT_NE(line.find("_short 50"), std::string::npos) << line;
    }
    Deck floatingGate = dcDeck(12, "NA2_03", {0});
    const CellNetlist& stubbed = floatingGate.cell;
    auto node = [&](const char* net) { return spiceNode(stubbed, stubbed.netlist.findNet(net)); };
    // MPA: drain Q, source and bulk vdd; 0.45 of the coupling to each side of the channel.
    EXPECT_EQ(linesStarting(floatingGate.lines, "bstub"),
              std::vector<std::string>{"bstub0 " + node("cut") + " 0 v = 0 + 0.45*v(" + node("Q") +
                                       ") + 0.45*v(vdd) + 0.1*v(vdd)"});
    // Every diffusion off its bulk has its junction, at the chip's temperature.
    EXPECT_EQ(linesStarting(floatingGate.lines, ".option temp=27 tnom=27").size(), 1u);
    // Diffusion and generation, each its own diode (n 1 and n 2).
    EXPECT_EQ(linesStarting(floatingGate.lines, ".model kerbitjunction d is=1e-14 n=1").size(), 1u);
    EXPECT_EQ(linesStarting(floatingGate.lines, ".model kerbitgeneration d is=1e-13 n=2").size(),
              1u);

    EXPECT_FALSE(linesStarting(floatingGate.lines, "d").empty());
    // Each transistor's subthreshold conduction, which level 1 lacks, as a B source.
    EXPECT_EQ(linesStarting(floatingGate.lines, "bsub").size(),
              floatingGate.cell.netlist.transistors.size());
}

TEST(SpiceDeck, TransientHoldsEachVectorForTheDwellWithTheModelsEdgesAndCapacitances) {
    ModelParameters parameters;
    parameters.dwellTime = 20e-9;
    parameters.inputEdgeTime = 0.2e-9;
    TransientTiming timing; // every field the model's
    CellNetlist cell = buildCellNetlist(12, cellNamed(12, "NA2_07"), parameters);
    std::ostringstream out;
    // A: 0 -> 1 at the second step, back to 0 at the fourth; B stays 1.
    writeTransientDeck(out, cell, parameters, {2, 3, 3, 2}, timing);
    std::vector<std::string> lines = deckLines(out.str());
    // No shunt of ngspice's own drains a floating node over the dwell.
    EXPECT_EQ(linesStarting(lines, ".option method=gear gmin=1e-18").size(), 1u);
    EXPECT_TRUE(linesStarting(lines, ".option rshunt").empty());
    // Each vector's edge starts where the vector before ends, and lasts inputEdgeTime; the
    // first picosecond is a breakpoint of its own.
    EXPECT_EQ(linesStarting(lines, "vin0 drv0 0 pwl(0 0"),
              std::vector<std::string>{"vin0 drv0 0 pwl(0 0 1e-12 0"});
    EXPECT_EQ(linesStarting(lines, "+ "),
              (std::vector<std::string>{"+ 2e-08 0 2.02e-08 5", "+ 6e-08 5 6.02e-08 0)"}));
    EXPECT_EQ(linesStarting(lines, "vin1 drv1 0 pwl(0 5"),
              std::vector<std::string>{"vin1 drv1 0 pwl(0 5 1e-12 5)"});
    // Every net but the rails gets capacitance by what sits on it, the cut-off source too.
    for (const char* name : {"Q", "cut", "A"}) {
        int net = cell.netlist.findNet(name);
        std::string expected = "cnode" + std::to_string(net) + ' ' + spiceNode(cell, net) + " 0 " +
                               std::to_string(cell.capacitance[static_cast<size_t>(net)]) + "e-14";
        EXPECT_EQ(linesStarting(lines, "cnode" + std::to_string(net) + ' '),
                  std::vector<std::string>{expected});
    }
    EXPECT_TRUE(linesStarting(lines, "cnode0 ").empty());
    EXPECT_TRUE(linesStarting(lines, "cnode1 ").empty());
    EXPECT_EQ(linesStarting(lines, "tran 2e-08 8e-08 0 2e-09 uic").size(), 1u);
    EXPECT_EQ(linesStarting(lines, "wrdata tran.data y0 supply").size(), 1u);
    // A timing field set apart from the model's wins in the deck.
    timing.stepTime = 5e-8;
    std::ostringstream apart;
    writeTransientDeck(apart, cell, parameters, {2, 3}, timing);
    EXPECT_EQ(linesStarting(deckLines(apart.str()), "tran 5e-08 1e-07 0 5e-09 uic").size(), 1u);
}

TEST(SpiceDeck, TimingFieldsAreSetByNameAndMustBePositive) {
    TransientTiming timing;
    EXPECT_TRUE(setTransientTiming(timing, "stepTime", "5e-8"));
    EXPECT_EQ(timing.stepTime, 5e-8);
    for (const char* bad : {"0", "-1", "x", "", "inf"}) {
        EXPECT_FALSE(setTransientTiming(timing, "edgeTime", bad)) << bad;
    }
    EXPECT_FALSE(setTransientTiming(timing, "vdd", "5"));
    EXPECT_EQ(timing.stepTime, 5e-8);
}
