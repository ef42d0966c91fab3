#include "VectorFit.h"

#include "ResultText.h"
#include "TestVectors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(FitVectorsToCircuit, LeavesASetOfTheCircuitsWidthAsRead) {
    // Circuit 15: four inputs, two outputs. Outputs written as 0/1 counted as inputs.
    PatternSet set = readSet(6, 6, 2, {"010110", "111100"});
    fitVectorsToCircuit(set, 15);
    EXPECT_EQ(set.inputCount, 6);
    EXPECT_EQ(set.width, 6);
    EXPECT_EQ(vectorTexts(set), (std::vector<std::string>{"010110", "111100"}));
}

TEST(FitVectorsToCircuit, KeepsTheLastInputColumnsOfAWiderFile) {
    // Six input columns against circuit 15's four: the low-order four stay.
    PatternSet set = readSet(6, 8, 2, {"10010110", "01111100"});
    fitVectorsToCircuit(set, 15);
    EXPECT_EQ(set.inputCount, 4);
    EXPECT_EQ(set.width, 6);
    EXPECT_EQ(set.outputCount, 2);
    // Only the inputs move; what lies behind them is overwritten by the run mode later.
    EXPECT_EQ(vectorTexts(set), (std::vector<std::string>{"01010110", "11111100"}));
    EXPECT_GE(set.vectors->columns(), 6u);
}

TEST(FitVectorsToCircuit, EnlargesTheRowsOfANarrowerFile) {
    // Inputs only, against circuit 15's four inputs and two outputs.
    PatternSet set = readSet(4, 4, 2, {"0101", "1111"});
    fitVectorsToCircuit(set, 15);
    EXPECT_EQ(set.inputCount, 4);
    EXPECT_EQ(set.width, 6);
    EXPECT_EQ(vectorTexts(set), (std::vector<std::string>{"0101", "1111"}));
    EXPECT_GE(set.vectors->columns(), 6u);
    for (int k = 0; k < set.vectorCount; ++k)
        setVectorTail(*set.vectors, static_cast<size_t>(k), 4, "10");
    EXPECT_EQ(vectorTexts(set), (std::vector<std::string>{"010110", "111110"}));
}

TEST(FitVectorsToCircuit, HandlesASetWithoutVectors) {
    PatternSet set;
    set.inputCount = 2;
    set.width = -1;
    set.outputCount = 1;
    fitVectorsToCircuit(set, 11);
    EXPECT_EQ(set.width, 3);
    EXPECT_FALSE(set.vectors);
}

} // namespace
