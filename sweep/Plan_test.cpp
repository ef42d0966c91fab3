#include "Plan.h"

#include <gtest/gtest.h>

namespace {

TEST(Plan, OneJobPerCircuitAndMethodInTheOrderGiven) {
    const std::vector<PlannedCircuit> circuits{{{11, "NA2"}, 9, 64, "/c/vectors.tst"},
                                               {{3, "NO3"}, 27, 64, "/c/vectors.tst"}};
    const std::vector<Job> jobs =
        planJobs(circuits, {Method::current, Method::voltage}, Selection::saf);
    ASSERT_EQ(jobs.size(), 4u);
    EXPECT_EQ(jobs[0].name, "c11-current-saf");
    EXPECT_EQ(jobs[1].name, "c11-voltage-saf");
    EXPECT_EQ(jobs[2].name, "c03-current-saf");
    EXPECT_EQ(jobs[2].cells, 28);
    EXPECT_EQ(jobs[2].chunks(), 56);
}

TEST(Plan, JobArgumentsRunDefectTestingIntoTheStagedResult) {
    Job job;
    job.circuit = 16;
    job.method = Method::current;
    job.selection = Selection::all;
    job.vectorFile = "/c/vectors.tst";
    EXPECT_EQ(
        jobArguments(job, "/bin/kerbittest", "/c/.partial/c16-current-all.tst"),
        (std::vector<std::string>{"/bin/kerbittest", "-circuit", "16", "-all_defects", "-bicm",
                                  "-tst", "/c/.partial/c16-current-all.tst", "/c/vectors.tst"}));
    job.method = Method::voltage;
    job.selection = Selection::saf;
    EXPECT_EQ(jobArguments(job, "k", "r")[3], "-saf_defects");
    EXPECT_EQ(jobArguments(job, "k", "r").size(), 7u);
}

TEST(Plan, ExhaustiveVectorsCountUpWithTheFirstColumnHighest) {
    EXPECT_EQ(exhaustiveVectors(2), ".VECTORS 4\n\n.PATTERNS\n\n00\n01\n10\n11\n");
    EXPECT_EQ(declaredVectorCount(exhaustiveVectors(5)), 32);
}

TEST(Plan, DeclaredVectorCount) {
    EXPECT_EQ(declaredVectorCount("\n  .VECTORS 64\n.PATTERNS\n"), 64);
    EXPECT_EQ(declaredVectorCount(".PATTERNS\n0\n"), 0);
    EXPECT_EQ(declaredVectorCount(".VECTORS -3\n"), 0);
}

} // namespace
