#include "Variation.h"

#include "Catalogue.h"
#include "ChipModelTestCells.h"
#include "NetlistModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <stdexcept>

namespace {

TEST(Variation, WithoutItEveryCellIsNominal) {
    ModelParameters nominal;
    EXPECT_TRUE(cellParameters(nominal, Variation{}, 3, 16, 5) == nominal);
    EXPECT_TRUE(cellParameters(nominal, Variation{0, 99}, 0, 0, 0) == nominal);
}

TEST(Variation, DrawsDependOnSeedBoardAndCellOnly) {
    ModelParameters nominal;
    Variation variation{0.05, 7};
    ModelParameters first = cellParameters(nominal, variation, 1, 16, 5);
    EXPECT_TRUE(first == cellParameters(nominal, variation, 1, 16, 5));
    EXPECT_FALSE(first == nominal);
    EXPECT_FALSE(first == cellParameters(nominal, variation, 2, 16, 5));
    EXPECT_FALSE(first == cellParameters(nominal, variation, 1, 16, 6));
    EXPECT_FALSE(first == cellParameters(nominal, Variation{0.05, 8}, 1, 16, 5));
    // Only the process parameters vary.
    EXPECT_EQ(first.vdd, nominal.vdd);
    EXPECT_EQ(first.currentThreshold, nominal.currentThreshold);
    EXPECT_EQ(first.inputDriverResistance, nominal.inputDriverResistance);
}

// Over many cells the drawn values spread as documented: thresholds with a standard deviation
// of sigma times their magnitude, KPs and resistances log-normal with sigma.
TEST(Variation, DrawsFollowTheDocumentedSpread) {
    ModelParameters nominal;
    Variation variation{0.1, 1};
    double vtoSum = 0, vtoSquares = 0, logSum = 0, logSquares = 0;
    const int cells = 4000;
    for (int k = 0; k < cells; ++k) {
        ModelParameters p = cellParameters(nominal, variation, k % 7, k % 18, k);
        double vto = p.nmosVto / nominal.nmosVto - 1;
        double logR = std::log(p.bridgeResistance / nominal.bridgeResistance);
        vtoSum += vto;
        vtoSquares += vto * vto;
        logSum += logR;
        logSquares += logR * logR;
        EXPECT_TRUE(modelParameterError(p).empty());
    }
    EXPECT_NEAR(vtoSum / cells, 0, 0.01);
    EXPECT_NEAR(std::sqrt(vtoSquares / cells), 0.1, 0.01);
    EXPECT_NEAR(logSum / cells, 0, 0.01);
    EXPECT_NEAR(std::sqrt(logSquares / cells), 0.1, 0.01);
}

// Boards differ on cells near the threshold, the same seed makes the same boards, and without
// variation every board is the same chip.
TEST(Variation, BoardsAnswerNearThresholdCellsDifferently) {
    ModelParameters parameters;
    // NA2 A/B draws vdd over two bridge halves and two drivers (25 mA nominal) when A != B.
    parameters.currentThreshold = 25e-3;
    const Cell& shortAB = circuitTable[11].cells[cellNamed(11, "A/B")];
    auto passes = [&](const Variation& variation, int node) {
        NetlistModel chip(parameters, variation, node);
        return chip.answer(circuitTable[11].block, shortAB.column, shortAB.row, 0x1, true) & 1;
    };
    std::set<int> seen, nominal;
    for (int node = 0; node < 8; ++node) {
        seen.insert(passes(Variation{0.05, 42}, node));
        nominal.insert(passes(Variation{}, node));
        EXPECT_EQ(passes(Variation{0.05, 42}, node), passes(Variation{0.05, 42}, node));
    }
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(nominal.size(), 1u);
}

TEST(Variation, ASigmaOutOfRangeIsRefused) {
    EXPECT_EQ(variationError(Variation{0.05, 1}), "");
    EXPECT_NE(variationError(Variation{0.6, 1}).find("0 to 0.5"), std::string::npos);
    EXPECT_THROW(NetlistModel(ModelParameters{}, Variation{-0.1, 1}), std::invalid_argument);
}

} // namespace
