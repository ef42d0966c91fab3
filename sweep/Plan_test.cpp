#include "Plan.h"

#include "Catalogue.h"

#include <gtest/gtest.h>

namespace {

TEST(Plan, OneJobPerCircuitAndMethodInTheOrderGivenWithTheCatalogueCells) {
    const std::vector<Job> jobs =
        planJobs({{11, 64}, {3, 40}}, {Method::current, Method::voltage}, Selection::saf);
    ASSERT_EQ(jobs.size(), 4u);
    EXPECT_EQ(jobs[0].name, "c11-current-saf");
    EXPECT_EQ(jobs[1].name, "c11-voltage-saf");
    EXPECT_EQ(jobs[2].name, "c03-current-saf");
    EXPECT_EQ(jobs[2].circuitName, std::string(circuitTable[3].name));
    EXPECT_EQ(jobs[2].cells, 1 + selectedCellCount(3, defectStuckAt));
    EXPECT_EQ(jobs[2].chunks(), jobs[2].cells * 2);
    EXPECT_EQ(planText(jobs),
              "c11-current-saf\nc11-voltage-saf\nc03-current-saf\nc03-voltage-saf\n");
    EXPECT_EQ(planJobs({{3, 0}}, {Method::voltage}, Selection::all)[0].cells,
              1 + selectedCellCount(3, defectStuckAt | defectShort | defectOpen));
}

TEST(Plan, LongestJobsStartFirstAndEqualOnesInPlanOrder) {
    const std::vector<Job> jobs =
        planJobs({{14, 64}, {17, 64}, {11, 64}, {14, 1}}, {Method::voltage}, Selection::all);
    std::vector<int> order = longestFirst(jobs, {0, 1, 2, 3});
    EXPECT_EQ(order.front(), 1); // circuit 17 has the most cells
    EXPECT_EQ(order.back(), 3);  // one chunk per cell
    EXPECT_EQ(longestFirst(jobs, {3, 0}), (std::vector<int>{0, 3}));
}

TEST(Plan, ExhaustiveVectorsCountUpWithTheFirstColumnHighest) {
    EXPECT_EQ(exhaustiveVectors(2), ".VECTORS 4\n\n.PATTERNS\n\n00\n01\n10\n11\n");
}

} // namespace
