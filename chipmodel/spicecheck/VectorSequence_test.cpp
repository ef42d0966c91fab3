/*
 * Checks both generators over small input counts: the ascending list by its exact contents, the
 * pair sequence by its length, ends and set of pairs, so another order of the same pairs would
 * pass too.
 */
#include "VectorSequence.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <utility>

TEST(VectorSequence, ExhaustiveVectorsAscend) {
    EXPECT_EQ(exhaustiveVectors(1), (std::vector<uint8_t>{0, 1}));
    EXPECT_EQ(exhaustiveVectors(2), (std::vector<uint8_t>{0, 1, 2, 3}));
    EXPECT_EQ(exhaustiveVectors(5).size(), 32u);
}

TEST(VectorSequence, AllPairsSequenceHoldsEveryOrderedPairOnce) {
    for (int inputs = 1; inputs <= 5; ++inputs) {
        std::vector<uint8_t> sequence = allPairsSequence(inputs);
        const size_t count = size_t{1} << inputs;
        // Each pair is one step, and n steps need n + 1 bytes: 2 inputs give 4 bytes, 16 pairs and
        // 17 entries.
        ASSERT_EQ(sequence.size(), count * count + 1) << inputs << " inputs";
        EXPECT_EQ(sequence.front(), 0);
        EXPECT_EQ(sequence.back(), 0);
        std::set<std::pair<int, int>> pairs;
        for (size_t i = 1; i < sequence.size(); ++i) {
            ASSERT_LT(sequence[i], count);
            EXPECT_TRUE(pairs.insert({sequence[i - 1], sequence[i]}).second)
                << inputs << " inputs: pair " << int{sequence[i - 1]} << ", " << int{sequence[i]}
                << " repeated at " << i;
        }
        // With no pair repeated and each byte below count, a full set proves that none is missing.
        EXPECT_EQ(pairs.size(), count * count);
    }
}

TEST(VectorSequence, InputCountsOutsideAByteAreRefused) {
    for (int inputs : {0, -1, 9}) {
        EXPECT_THROW(exhaustiveVectors(inputs), std::out_of_range) << inputs;
        EXPECT_THROW(allPairsSequence(inputs), std::out_of_range) << inputs;
    }
}
