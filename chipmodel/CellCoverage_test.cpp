#include "CellCoverage.h"

#include "Catalogue.h"
#include "CellSimulator.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// The figures the model is built to show, under exhaustive vectors from power-up.
TEST(CellCoverage, CurrentTestingSeesMoreShortsThanVoltageTesting) {
    ModelParameters parameters;
    for (int circuit = 0; circuit < circuitCount(); ++circuit) {
        int shorts = 0, byVoltage = 0, byCurrent = 0;
        for (const CellCoverage& c : circuitCoverage(circuit, parameters)) {
            if (c.defectClass == 2) {
                ++shorts;
                byVoltage += c.byVoltage;
                byCurrent += c.byCurrent;
            }
        }
        // IN1's only short, A/Q, joins an input to its own inverse: whichever side wins, the
        // output reads wrong, so voltage testing sees it as current testing does.
        if (shorts > 1) {
            EXPECT_GT(byCurrent, byVoltage) << "circuit " << circuit;
        }
        EXPECT_GE(byCurrent, byVoltage) << "circuit " << circuit;
    }
}

TEST(CellCoverage, EveryStuckAtCellDrivenTheOtherWayFailsTheCurrentCheck) {
    ModelParameters parameters;
    int drivenAway = 0;
    for (int circuit = 0; circuit < circuitCount(); ++circuit) {
        CellSimulator reference(circuit, 0, parameters);
        std::vector<std::vector<double>> referenceVoltages;
        for (unsigned input = 0; input < (1u << circuitTable[circuit].inputCount); ++input) {
            reference.step(static_cast<uint8_t>(input));
            referenceVoltages.push_back(reference.voltages());
        }
        for (const CellCoverage& c : circuitCoverage(circuit, parameters)) {
            if (c.defectClass != 3) {
                continue;
            }
            // Driven the other way: in some vector the fault-free cell holds a named net on the
            // far side of vdd / 2 from its rail.
            std::string name = circuitTable[circuit].cells[c.cell].name;
            bool toVdd = name.find("vdd") != std::string::npos;
            bool away = false;
            std::stringstream parts(name);
            for (std::string part; std::getline(parts, part, '/');) {
                int net = reference.cell().netlist.findNet(part);
                for (const std::vector<double>& v : referenceVoltages) {
                    away |= part != "gnd" && part != "vdd" &&
                            (toVdd ? v[net] < parameters.vdd / 2 : v[net] > parameters.vdd / 2);
                }
            }
            drivenAway += away;
            if (away) {
                EXPECT_TRUE(c.byCurrent) << "circuit " << circuit << " cell " << name;
            }
        }
    }
    EXPECT_EQ(drivenAway, 185);
}

// The cells docs/chip-model.md lists as missed by ascending exhaustive vectors; every other
// defective cell is seen by voltage or current testing.
TEST(CellCoverage, OnlyTheListedStuckOpenCellsEscapeAscendingVectors) {
    const std::vector<std::pair<int, int>> listed = {
        {12, 7},  {12, 8},  {12, 9},  {12, 10}, {17, 26}, {17, 37},
        {17, 38}, {17, 39}, {17, 40}, {17, 52}, {17, 53}};
    ModelParameters parameters;
    std::vector<std::pair<int, int>> missed;
    for (int circuit = 0; circuit < circuitCount(); ++circuit) {
        for (const CellCoverage& c : circuitCoverage(circuit, parameters)) {
            if (!c.byVoltage && !c.byCurrent) {
                missed.emplace_back(circuit, c.cell);
            }
        }
    }
    EXPECT_EQ(missed, listed);
}

} // namespace
