#include "DwellSweep.h"

#include "ChipModelTestCells.h"

#include <gtest/gtest.h>

namespace {

TEST(DwellSweep, TriesADecadeEitherSideOfTheDwell) {
    ModelParameters parameters;
    std::vector<double> dwells = sweptDwells(parameters);
    ASSERT_EQ(dwells.size(), 5u);
    EXPECT_DOUBLE_EQ(dwells.front(), 10e-6);
    EXPECT_DOUBLE_EQ(dwells[2], 100e-6);
    EXPECT_DOUBLE_EQ(dwells.back(), 1e-3);
    // Never shorter than two edges.
    parameters.dwellTime = 4e-9;
    EXPECT_DOUBLE_EQ(sweptDwells(parameters).front(), 2e-9);
}

// NA2_12's floating stack, hot, empties within 100 us but holds over 10 us: timing-sensitive;
// the combinational cells of the NAND2 with shorts are not.
TEST(DwellSweep, FindsTheCellsWhoseAnswersMoveWithTheDwell) {
    ModelParameters hot;
    hot.temperature = 125;
    std::vector<DwellSensitivity> opens = dwellSweep(12, hot);
    auto found = std::find_if(opens.begin(), opens.end(), [](const DwellSensitivity& s) {
        return s.cell == cellNamed(12, "NA2_12");
    });
    ASSERT_NE(found, opens.end());
    EXPECT_EQ(found->answers.size(), 5u);
    EXPECT_NE(found->answers.front(), found->answers.back());
    for (const DwellSensitivity& s : opens) {
        EXPECT_NE(s.cell, 0) << "the reference cell";
    }
    EXPECT_TRUE(dwellSweep(11, ModelParameters{}).empty());
}

} // namespace
