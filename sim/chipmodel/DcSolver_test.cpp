#include "DcSolver.h"

#include "Catalogue.h"

#include <gtest/gtest.h>

namespace {

// Only a short can close a loop; every other cell is solved by plain Newton from power-up as
// before, to the last bit.
TEST(DcSolver, OnlyShortsFollowTheRiseFromPowerUp) {
    ModelParameters parameters;
    for (int circuit : {0, 9, 15, 16}) {
        int loops = 0;
        for (int k = 0; k < circuitTable[circuit].cellCount; ++k) {
            CellNetlist cell = buildCellNetlist(circuit, k, parameters);
            if (cell.sequential) {
                continue;
            }
            DcSolver solver(cell, parameters);
            if (solver.hasFeedback()) {
                EXPECT_EQ(circuitTable[circuit].cells[k].defectClass, defectShort)
                    << circuit << " " << k;
                ++loops;
                continue;
            }
            for (unsigned byte = 0; byte < (1u << circuitTable[circuit].inputCount); ++byte) {
                std::vector<double> plain = solver.powerUpVoltages(), risen;
                DcResult expected = solver.solve(static_cast<uint8_t>(byte), plain);
                DcResult result = solver.solveFromPowerUp(static_cast<uint8_t>(byte), risen);
                EXPECT_EQ(result.outputs, expected.outputs) << circuit << " " << k;
                EXPECT_EQ(result.supplyCurrent, expected.supplyCurrent) << circuit << " " << k;
                EXPECT_EQ(risen, plain) << circuit << " " << k << " input " << byte;
            }
        }
        EXPECT_GT(loops, 0) << circuit;
    }
}

// The rise does not depend on what the voltages held before: it starts at power-up.
TEST(DcSolver, TheRiseStartsFromPowerUpWhateverTheVoltagesHeld) {
    ModelParameters parameters;
    CellNetlist cell = buildCellNetlist(15, 55, parameters); // CB1 K1/O1
    DcSolver solver(cell, parameters);
    ASSERT_TRUE(solver.hasFeedback());
    std::vector<double> fresh, used(cell.netlist.nets.size(), parameters.vdd);
    DcResult first = solver.solveFromPowerUp(0x07, fresh);
    DcResult second = solver.solveFromPowerUp(0x07, used);
    EXPECT_EQ(first.outputs, second.outputs);
    EXPECT_EQ(first.supplyCurrent, second.supplyCurrent);
    EXPECT_EQ(fresh, used);
    EXPECT_TRUE(first.converged);
}

} // namespace
