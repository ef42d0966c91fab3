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

// A chip is named by its lot's seed and its number: chips numbered below 2^32 draw what the
// board at that node drew before chips had numbers of their own (pinned from then), and the
// whole 64-bit number counts.
TEST(Variation, ChipNumbersKeepTheDrawsOfBoardNodes) {
    struct Case {
        uint64_t chip;
        double nmosVto, pmosKp, bridgeResistance;
    };
    const Case cases[] = {
        {0, 0.79200297095485361, 3.7006594686484943e-05, 89.397223725876202},
        {3, 0.74158183868806393, 4.1033014332370182e-05, 101.65763623464102},
        {255, 0.7944759652995006, 3.6157215431649306e-05, 108.3992130012615},
    };
    ModelParameters nominal;
    for (const Case& c : cases) {
        ModelParameters p = cellParameters(nominal, Variation{0.05, 42}, c.chip, 16, 5);
        EXPECT_DOUBLE_EQ(p.nmosVto, c.nmosVto) << c.chip;
        EXPECT_DOUBLE_EQ(p.pmosKp, c.pmosKp) << c.chip;
        EXPECT_DOUBLE_EQ(p.bridgeResistance, c.bridgeResistance) << c.chip;
    }
    const uint64_t high = (uint64_t{1} << 32) + 3;
    EXPECT_FALSE(cellParameters(nominal, Variation{0.05, 42}, high, 16, 5) ==
                 cellParameters(nominal, Variation{0.05, 42}, 3, 16, 5));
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
