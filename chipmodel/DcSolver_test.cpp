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

// Plain Newton from 0 V and from vdd both find C17 n2/n4/Y2 with Y1 high for A = 0 and
// B..E = 1, but from power-up n3 charges before the short drags it down and Y1 ends low: the
// cell must answer from the rise there, not from the agreeing plain solves.
TEST(DcSolver, AgreeingPlainStartsDoNotOverrideTheRise) {
    ModelParameters parameters;
    CellNetlist cell = buildCellNetlist(16, 49, parameters);
    ASSERT_STREQ(circuitTable[16].cells[49].name, "n2/n4/Y2");
    DcSolver solver(cell, parameters);
    ASSERT_TRUE(solver.hasFeedback());
    const uint8_t input = 0x1e;
    std::vector<double> low = solver.powerUpVoltages();
    std::vector<double> high(low.size(), parameters.vdd);
    high[gndNet] = 0;
    DcResult fromLow = solver.solve(input, low);
    DcResult fromHigh = solver.solve(input, high);
    ASSERT_EQ(fromLow.outputs, 0x1);
    ASSERT_EQ(fromHigh.outputs, 0x1);
    std::vector<double> risen;
    DcResult result = solver.solveFromPowerUp(input, risen);
    EXPECT_EQ(result.outputs, 0x0);
    EXPECT_NEAR(result.supplyCurrent, 1.0126e-3, 1e-6);
    EXPECT_GT(risen.at(static_cast<size_t>(cell.netlist.findNet("n3"))), 4.5);
    EXPECT_TRUE(result.converged);
}

// Where the loop has one operating point, the answer is plain Newton's from power-up, voltages
// and all, on every byte of every loop cell of CB1.
TEST(DcSolver, ALoopWithOneOperatingPointAnswersAsPlainNewton) {
    ModelParameters parameters;
    int plainBytes = 0, risenBytes = 0;
    for (int k = 0; k < circuitTable[15].cellCount; ++k) {
        CellNetlist cell = buildCellNetlist(15, k, parameters);
        DcSolver solver(cell, parameters);
        if (cell.sequential || !solver.hasFeedback()) {
            continue;
        }
        for (unsigned byte = 0; byte < (1u << circuitTable[15].inputCount); ++byte) {
            std::vector<double> plain = solver.powerUpVoltages(), answered;
            DcResult expected = solver.solve(static_cast<uint8_t>(byte), plain);
            DcResult result = solver.solveFromPowerUp(static_cast<uint8_t>(byte), answered);
            if (answered == plain) {
                EXPECT_EQ(result.outputs, expected.outputs);
                EXPECT_EQ(result.supplyCurrent, expected.supplyCurrent);
                ++plainBytes;
            } else {
                ++risenBytes;
            }
        }
    }
    // Most bytes of a loop have one operating point; a few have two and follow the rise.
    EXPECT_GT(plainBytes, 10 * risenBytes);
    EXPECT_GT(risenBytes, 0);
}

} // namespace
