#include "DwellTransient.h"

#include "CellNetlist.h"
#include "ChipModelTestCells.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The transient's tolerances, pinned at their edges so that a change of any of them by a
// factor of a hundred, either way, fails here: a truncation error of 20 mV plus 0.2 % of the
// node's level per step, 10 uV of drift per dwell at rest, an operating point within 10 mV
// and 20 time constants, first steps of 0.5 % of the edge, growth at most twofold; Newton
// within a time step to 10 uV plus 10 ppm.
TEST(DwellTransient, TolerancesArePinnedAtTheirEdges) {
    struct Case {
        double error, volts;
        bool met;
    };
    const Case cases[] = {
        {19.9e-3, 0.0, true}, {20.1e-3, 0.0, false}, {-19.9e-3, 0.0, true}, {-20.1e-3, 0.0, false},
        {29.9e-3, 5.0, true}, {30.1e-3, 5.0, false}, {0.0, 5.0, true},     {1e-4, 0.0, true},
        {25.9e-3, 3.0, true}, {26.1e-3, 3.0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(transientTolerances.truncationMet(c.error, c.volts), c.met)
            << c.error << " V at " << c.volts << " V";
    }
    EXPECT_DOUBLE_EQ(transientTolerances.restVolts, 1e-5);
    EXPECT_DOUBLE_EQ(transientTolerances.settledVolts, 1e-2);
    EXPECT_DOUBLE_EQ(transientTolerances.decayWidths, 20);
    EXPECT_DOUBLE_EQ(transientTolerances.firstStepShare, 5e-3);
    EXPECT_DOUBLE_EQ(transientTolerances.largestGrowth, 2);
    EXPECT_TRUE(stepConvergence.met(9.9e-6, 0.0));
    EXPECT_FALSE(stepConvergence.met(10.1e-6, 0.0));
    EXPECT_TRUE(stepConvergence.met(59e-6, 5.0));
    EXPECT_FALSE(stepConvergence.met(61e-6, 5.0));
}

struct Bench {
    ModelParameters parameters;
    CellNetlist cell;
    CellEquations equations;
    DwellTransient transient;
    CellState state;

    Bench(int circuit, int k, const ModelParameters& p,
          const TransientTolerances& tolerances = transientTolerances)
        : parameters(p), cell(buildCellNetlist(circuit, k, p)), equations(cell, p),
          transient(equations, p, tolerances), state(transient.powerUp()) {}

    DcResult apply(uint8_t input) { return transient.apply(input, state); }
    double net(const char* name) const {
        return state.voltages.at(static_cast<size_t>(cell.netlist.findNet(name)));
    }
};

// A group at rest whose inputs do not change is not stepped at all; a changed input steps the
// groups it reaches.
TEST(DwellTransient, GroupsAtRestWithUnchangedInputsAreSkipped) {
    Bench nand(11, 0, ModelParameters{});
    nand.apply(0x3);
    EXPECT_GT(nand.transient.lastSteps(), 0);
    nand.apply(0x3);
    EXPECT_EQ(nand.transient.lastSteps(), 0);
    nand.apply(0x1);
    EXPECT_GT(nand.transient.lastSteps(), 0);
    EXPECT_NEAR(nand.net("Q"), 5.0, 1e-6);
}

// Steps grow geometrically from the edge: a vector of a NAND2 takes some tens of steps over
// eight decades of time, not thousands, and a tolerance a hundred times tighter takes several
// times more.
TEST(DwellTransient, StepsAreSpacedLogarithmicallyFromTheEdge) {
    TransientTolerances tight = transientTolerances;
    tight.truncationAbsolute /= 100;
    tight.truncationRelative /= 100;
    Bench usual(12, cellNamed(12, "NA2_07"), ModelParameters{});
    Bench careful(12, cellNamed(12, "NA2_07"), ModelParameters{}, tight);
    int usualSteps = 0, carefulSteps = 0;
    for (uint8_t input : {0x0, 0x3, 0x2, 0x1, 0x3}) {
        usual.apply(input);
        careful.apply(input);
        usualSteps += usual.transient.lastSteps();
        carefulSteps += careful.transient.lastSteps();
        EXPECT_LT(usual.transient.lastSteps(), 150) << int{input};
    }
    EXPECT_GT(carefulSteps, 2 * usualSteps);
    EXPECT_NEAR(careful.net("Q"), usual.net("Q"), 0.02);
}

// The truncation-error test decides what a slow edge's hazard leaves: C17's I4 with the source
// of its port-B pMOS open holds Y1 floating after 1f, 1b; while n1 rises and n3 falls later
// both of I4's pull-down transistors conduct and drain part of it. With 30 ns edges, when the
// steps have grown to nanoseconds, ngspice's transient leaves Y1 at 3.97 V; a test a hundred
// times looser misses most of the drain.
TEST(DwellTransient, TheTruncationTestDecidesWhatAHazardLeaves) {
    TransientTolerances loose = transientTolerances;
    loose.truncationAbsolute *= 100;
    loose.truncationRelative *= 100;
    ModelParameters slowEdges;
    slowEdges.inputEdgeTime = 30e-9;
    for (const auto& [tolerances, near] :
         {std::pair{transientTolerances, true}, std::pair{loose, false}}) {
        Bench bench(17, cellNamed(17, "C17#78_I4#09"), slowEdges, tolerances);
        for (uint8_t input : {0x00, 0x1f, 0x1b}) {
            bench.apply(input);
        }
        EXPECT_EQ(std::fabs(bench.net("Y1") - 3.97) < 0.15, near) << bench.net("Y1");
    }
}

} // namespace
