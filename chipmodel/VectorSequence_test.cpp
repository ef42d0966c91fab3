/*
 * Checks the byte sequences by their properties, not against stored lists. Each run of
 * neighbouring bytes goes into a set of ordered pairs: a failed insert shows a repeat, and the
 * final set size shows that no pair is missing. The loops cover 1 to 5 inputs, and the last test
 * covers the counts that must throw.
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
        // A chain of n pairs needs n + 1 bytes: 2 inputs give 4 bytes, 16 pairs and a sequence of
        // 17.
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
        // With every byte below count, only count * count pairs exist, so this size means none was
        // missed.
        EXPECT_EQ(pairs.size(), count * count);
    }
}

// A seeded walk holds every ordered pair once before its random tail, comes out the same for
// the same seed, differs between seeds, and has the audit's lengths: 81 vectors for NA2, 321
// for CB1, 1089 for C17.
TEST(VectorSequence, ASeededWalkCoversEveryPairThenRandomTriples) {
    for (int inputs = 1; inputs <= 5; ++inputs) {
        std::vector<uint8_t> walk = seededWalk(inputs, walkSeed(17, 3));
        const size_t count = size_t{1} << inputs;
        ASSERT_EQ(walk.size(), count * count + 1 + walkTailLength) << inputs;
        EXPECT_EQ(walk.front(), 0);
        std::set<std::pair<int, int>> pairs;
        // Stops where the circuit ends, since the random tail may repeat pairs: for 2 inputs the
        // tail starts at index 17.
        for (size_t i = 1; i < count * count + 1; ++i) {
            EXPECT_TRUE(pairs.insert({walk[i - 1], walk[i]}).second) << inputs << " at " << i;
        }
        EXPECT_EQ(pairs.size(), count * count);
        for (uint8_t byte : walk) {
            ASSERT_LT(byte, count);
        }
        EXPECT_EQ(walk, seededWalk(inputs, walkSeed(17, 3)));
    }
    EXPECT_NE(seededWalk(5, walkSeed(17, 3)), seededWalk(5, walkSeed(17, 4)));
    EXPECT_NE(seededWalk(5, walkSeed(17, 3)), allPairsSequence(5));
    // 16 pairs + 1 + 64 tail bytes; the next two are 256 + 65 and 1024 + 65.
    EXPECT_EQ(seededWalk(2, 1).size(), 81u);
    EXPECT_EQ(seededWalk(4, 1).size(), 321u);
    EXPECT_EQ(seededWalk(5, 1).size(), 1089u);
}

TEST(VectorSequence, InputCountsOutsideAByteAreRefused) {
    for (int inputs : {0, -1, 9}) {
        EXPECT_THROW(exhaustiveVectors(inputs), std::out_of_range) << inputs;
        EXPECT_THROW(allPairsSequence(inputs), std::out_of_range) << inputs;
        EXPECT_THROW(seededWalk(inputs, 0), std::out_of_range) << inputs;
    }
}
