#include "Newton.h"

#include "CellNetlist.h"
#include "ChipModelTestCells.h"

#include <gtest/gtest.h>

namespace {

// The convergence test has an absolute and a relative part, pinned here: a step of 1 uV
// converges at 0 V, one of 6 uV at 5 V, and nothing much above either.
TEST(Newton, ConvergenceHasAnAbsoluteAndARelativePart) {
    struct Case {
        double step, volts;
        bool converged;
    };
    const Case cases[] = {
        {0.9e-6, 0.0, true}, {-0.9e-6, 0.0, true}, {1.2e-6, 0.0, false}, {-1.2e-6, 0.0, false},
        {5.8e-6, 5.0, true}, {6.3e-6, 5.0, false}, {2.9e-6, 2.0, true},  {3.2e-6, 2.0, false},
        {0.0, 5.0, true},    {1e-4, 5.0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(newtonConvergence.met(c.step, c.volts), c.converged)
            << "step " << c.step << " at " << c.volts << " V";
    }
}

// Each group of a NAND2 lands on its operating point from power-up: the output at one rail,
// the currents at every node balanced far below the leakage the cell carries.
TEST(Newton, EachGroupOfACellReachesItsOperatingPoint) {
    ModelParameters parameters;
    CellNetlist cell = buildCellNetlist(11, 0, parameters);
    CellEquations equations(cell, parameters);
    GroupNewton newton(equations);
    for (uint8_t input = 0; input < 4; ++input) {
        std::vector<double> v = equations.powerUpVoltages();
        std::vector<double> levels = equations.driverLevels(input);
        StepConditions conditions{levels.data()};
        for (size_t g = 0; g < equations.plan().groups.size(); ++g) {
            int steps = newton.solve(static_cast<int>(g), conditions, v, 40);
            EXPECT_GT(steps, 0) << int{input};
            DenseSystem system;
            // Within 1 uV of the point, through conductances of at most some mS: residuals far
            // below a nanoampere.
            EXPECT_LT(equations.assemble(static_cast<int>(g), conditions, v, system), 1e-18);
        }
        double q = v.at(static_cast<size_t>(cell.netlist.findNet("Q")));
        EXPECT_NEAR(q, input == 3 ? 0.0 : parameters.vdd, 1e-3) << int{input};
    }
}

} // namespace
