#include "MinimalSubset.h"

#include "Subsets.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// The size of a smallest subset by trying every subset.
size_t bruteForceMinimum(const CoverProblem& problem) {
    size_t best = SIZE_MAX;
    for (unsigned bits = 0; bits < (1u << problem.vectorCount); ++bits) {
        std::vector<int> chosen;
        for (int v = 0; v < problem.vectorCount; ++v)
            if (bits & (1u << v))
                chosen.push_back(v);
        if (chosen.size() < best && coversAll(problem, chosen))
            best = chosen.size();
    }
    return best;
}

CoverProblem randomProblem(std::mt19937& random, int vectors, int defects, double density,
                           double sequentialShare) {
    CoverProblem problem;
    problem.vectorCount = vectors;
    std::bernoulli_distribution detects(density), sequential(sequentialShare);
    for (int d = 0; d < defects; ++d) {
        CoverRequirement requirement;
        requirement.needsPredecessor = sequential(random);
        for (int v = 0; v < vectors; ++v)
            if (detects(random))
                requirement.vectors.push_back(v);
        if (!requirement.vectors.empty())
            problem.requirements.push_back(requirement);
    }
    return problem;
}

TEST(MinimalSubset, ExactEqualsBruteForceUpToTwelveVectors) {
    std::mt19937 random(14);
    for (int round = 0; round < 60; ++round) {
        const int vectors = 1 + round % 12;
        for (double sequentialShare : {0.0, 0.5, 1.0}) {
            const CoverProblem problem = randomProblem(random, vectors, 3 + round % 9,
                                                       0.2 + 0.05 * (round % 5), sequentialShare);
            SCOPED_TRACE(testing::Message() << "round " << round << ", " << vectors
                                            << " vectors, sequential " << sequentialShare);
            const SubsetSolution solution = exactSubset(problem);
            EXPECT_TRUE(solution.proven);
            const std::vector<int>& exact = solution.vectors;
            EXPECT_TRUE(std::is_sorted(exact.begin(), exact.end()));
            EXPECT_TRUE(coversAll(problem, exact));
            EXPECT_EQ(exact.size(), bruteForceMinimum(problem));
            const std::vector<int> greedy = greedyOrder(problem);
            EXPECT_TRUE(coversAll(problem, greedy));
            EXPECT_GE(greedy.size(), exact.size());
        }
    }
}

TEST(MinimalSubset, ASequentialDetectionKeepsItsPredecessor) {
    // Vector 3 alone detects the defect; it counts only after vector 2.
    CoverProblem problem{5, {{{3}, true}}};
    EXPECT_EQ(exactSubset(problem).vectors, (std::vector{2, 3}));
    EXPECT_EQ(greedyOrder(problem), (std::vector{2, 3}));
    EXPECT_FALSE(coversAll(problem, {3}));
    // The same detection without the need is one vector.
    problem.requirements[0].needsPredecessor = false;
    EXPECT_EQ(exactSubset(problem).vectors, (std::vector{3}));
    // The first vector follows power-up and counts alone.
    problem = {5, {{{0}, true}}};
    EXPECT_EQ(exactSubset(problem).vectors, (std::vector{0}));
}

TEST(MinimalSubset, PairsShareVectorsWhereTheyChain) {
    // Detections at 2 and at 3, both sequential: 1, 2, 3 serve both, three vectors not four.
    const CoverProblem problem{6, {{{2}, true}, {{3}, true}}};
    EXPECT_EQ(exactSubset(problem).vectors, (std::vector{1, 2, 3}));
}

TEST(MinimalSubset, LongRunsAreFoundWhereOnlyTheyPay) {
    // Pairs at 2, 3, 4 and 5, each needed alone: one run 1..5 (five vectors) beats any split.
    const CoverProblem problem{8, {{{2}, true}, {{3}, true}, {{4}, true}, {{5}, true}}};
    EXPECT_EQ(exactSubset(problem).vectors, (std::vector{1, 2, 3, 4, 5}));
}

TEST(MinimalSubset, OutOfTimeGivesTheBestFoundUnproven) {
    std::mt19937 random(7);
    const CoverProblem problem = randomProblem(random, 3000, 150, 0.05, 0.5);
    ExactLimits limits;
    limits.seconds = 0;
    const SubsetSolution solution = exactSubset(problem, limits);
    EXPECT_FALSE(solution.proven);
    EXPECT_TRUE(coversAll(problem, solution.vectors));
}

TEST(MinimalSubset, ACutDownProgrammeIsNeverProven) {
    // Past the run limit the programme gets only the runs that meet most per vector: its
    // answer may be the smallest, but it is not proven so.
    std::mt19937 random(3);
    const CoverProblem problem = randomProblem(random, 60, 12, 0.2, 0.5);
    ExactLimits limits;
    EXPECT_TRUE(exactSubset(problem, limits).proven);
    limits.runLimit = 5;
    const SubsetSolution solution = exactSubset(problem, limits);
    EXPECT_FALSE(solution.proven);
    EXPECT_TRUE(coversAll(problem, solution.vectors));
}

TEST(MinimalSubset, LongWindowsAreKeptWhole) {
    // Vector 5 detects only after 2, 3 and 4 (a window of 4); vector 1 alone is not enough.
    CoverProblem problem{7, {{{5}, false, {4}}}};
    EXPECT_EQ(exactSubset(problem).vectors, (std::vector{2, 3, 4, 5}));
    EXPECT_EQ(greedyOrder(problem).size(), 4u);
    EXPECT_FALSE(coversAll(problem, {3, 4, 5}));
    // A window reaching before the first vector starts at the first.
    problem = {7, {{{2}, false, {6}}}};
    EXPECT_EQ(exactSubset(problem).vectors, (std::vector{0, 1, 2}));
    // Two long windows that overlap share their vectors: 2..5 meets both, as 8 and 3..5 do.
    problem = {9, {{{4, 8}, false, {3, 1}}, {{5}, false, {3}}}};
    EXPECT_EQ(exactSubset(problem).vectors.size(), 4u);
    // A long window whose last vector is chosen for another defect is completed, not lost.
    problem = {9, {{{6}, false, {1}}, {{6}, false, {4}}}};
    EXPECT_TRUE(coversAll(problem, greedyOrder(problem)));
}

TEST(MinimalSubset, ExactEqualsBruteForceWithLongWindows) {
    std::mt19937 random(21);
    for (int round = 0; round < 40; ++round) {
        CoverProblem problem = randomProblem(random, 4 + round % 9, 2 + round % 6, 0.25, 0.5);
        std::uniform_int_distribution<int> window(1, 4);
        for (CoverRequirement& requirement : problem.requirements)
            for (size_t i = 0; i < requirement.vectors.size(); ++i)
                requirement.windows.push_back(window(random));
        SCOPED_TRACE(testing::Message() << "round " << round);
        const SubsetSolution solution = exactSubset(problem);
        EXPECT_TRUE(coversAll(problem, solution.vectors));
        EXPECT_EQ(solution.vectors.size(), bruteForceMinimum(problem));
        EXPECT_TRUE(coversAll(problem, greedyOrder(problem)));
    }
}

TEST(MinimalSubset, NothingToKeepIsTheEmptySubset) {
    const CoverProblem problem{4, {}};
    EXPECT_TRUE(exactSubset(problem).vectors.empty());
    EXPECT_TRUE(greedyOrder(problem).empty());
}

TEST(MinimalSubset, WhichClassesNeedTheirPredecessor) {
    EXPECT_TRUE(dependsOnPredecessor(4));  // open
    EXPECT_TRUE(dependsOnPredecessor(2));  // bridge of signal nets
    EXPECT_FALSE(dependsOnPredecessor(3)); // rail short
}

} // namespace
