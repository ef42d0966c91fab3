/*
 * Checks the plan's order and names, the start order, the split over boards and the exhaustive
 * vector file. Cell counts are mostly taken from the catalogue, but the bound on the fullest board
 * and the remarks on circuit 17 rest on its present contents, so a change there may call for new
 * numbers here.
 */
#include "Plan.h"

#include "Catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>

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
    // 40 vectors do not fit one chunk, so each cell takes two.
    EXPECT_EQ(jobs[2].chunks(), jobs[2].cells * 2);
    EXPECT_EQ(planText(jobs),
              "c11-current-saf\nc11-voltage-saf\nc03-current-saf\nc03-voltage-saf\n");
    // The cell count does not depend on the vectors, so a set of 0 will do.
    EXPECT_EQ(planJobs({{3, 0}}, {Method::voltage}, Selection::all)[0].cells,
              1 + selectedCellCount(3, defectStuckAt | defectShort | defectOpen));
}

TEST(Plan, LongestJobsStartFirstAndEqualOnesInPlanOrder) {
    const std::vector<Job> jobs =
        planJobs({{14, 64}, {17, 64}, {11, 64}, {14, 1}}, {Method::voltage}, Selection::all);
    std::vector<int> order = longestFirst(jobs, {0, 1, 2, 3});
    EXPECT_EQ(order.front(), 1); // circuit 17 has the most cells
    EXPECT_EQ(order.back(), 3);  // one chunk per cell
    // The results are indices into jobs, not positions in the list passed in.
    EXPECT_EQ(longestFirst(jobs, {3, 0}), (std::vector<int>{0, 3}));
}

TEST(Plan, SharesOverBoardsAreEvenerThanLongestFirstAlone) {
    std::vector<PlannedCircuit> circuits;
    for (int c = 0; c < 18; ++c) {
        circuits.push_back({c, 64});
    }
    // 18 circuits with two methods each make 36 jobs.
    const std::vector<Job> jobs =
        planJobs(circuits, {Method::voltage, Method::current}, Selection::all);
    std::vector<int> all(jobs.size());
    for (std::size_t j = 0; j < all.size(); ++j) {
        all[j] = int(j);
    }
    long total = 0;
    for (const Job& job : jobs) {
        total += job.chunks();
    }
    const auto shares = balancedShares(jobs, all, 8);
    ASSERT_EQ(shares.size(), 8u);
    long most = 0;
    std::vector<int> every;
    for (const auto& share : shares) {
        long load = 0;
        for (std::size_t k = 0; k < share.size(); ++k) {
            load += jobs[std::size_t(share[k])].chunks();
            if (k > 0) {
                // Neighbours are compared, which proves the whole share runs from longest to
                // shortest.
                EXPECT_GE(jobs[std::size_t(share[k - 1])].chunks(),
                          jobs[std::size_t(share[k])].chunks());
            }
        }
        most = std::max(most, load);
        every.insert(every.end(), share.begin(), share.end());
    }
    // Sorted, the shares put together must equal 0 to 35; a job lost or given out twice would
    // show.
    std::sort(every.begin(), every.end());
    EXPECT_EQ(every, all); // every job once
    // Longest first alone gives one board 290 chunks; the mean is 282.
    EXPECT_LE(most, 285);
    // The fullest board cannot hold less than the mean, so a smaller figure would mean the loads
    // were added up wrongly.
    EXPECT_GE(most * 8, total);
    // Without jobs each board still gets its share, an empty one.
    EXPECT_EQ(balancedShares(jobs, {}, 3).size(), 3u);
}

TEST(Plan, ExhaustiveVectorsCountUpWithTheFirstColumnHighest) {
    EXPECT_EQ(exhaustiveVectors(2), ".VECTORS 4\n\n.PATTERNS\n\n00\n01\n10\n11\n");
}

} // namespace
