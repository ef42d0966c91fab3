/*
 * Checks the rules on literal plans, journals and result sets, with no processes or files. The
 * tests of outcomes and exit status run a table of cases through one loop, while the others build
 * a tiny campaign and compare what comes back. An empty chip name stands for pool mode.
 */
#include "Rules.h"

#include <gtest/gtest.h>

namespace {

TEST(Rules, WhatEachOutcomeMeansPerChipAndInPoolMode) {
    const struct {
        JobOutcome outcome;
        bool pool;
        JobAction action;
        bool boardOut;
    } cases[] = {
        {JobOutcome::done, false, JobAction::keep, false},
        {JobOutcome::done, true, JobAction::keep, false},
        {JobOutcome::boardFailed, true, JobAction::runElsewhere, true},
        {JobOutcome::stalled, true, JobAction::runElsewhere, true},
        {JobOutcome::workerLost, true, JobAction::runElsewhere, true},
        // Another board is another chip: the job waits for its own.
        {JobOutcome::boardFailed, false, JobAction::leaveToResume, true},
        {JobOutcome::stalled, false, JobAction::leaveToResume, true},
        {JobOutcome::workerLost, false, JobAction::leaveToResume, true},
        {JobOutcome::vectorsRefused, false, JobAction::stopCampaign, false},
        {JobOutcome::vectorsRefused, true, JobAction::stopCampaign, false},
        {JobOutcome::failed, false, JobAction::countFailed, false},
        {JobOutcome::failed, true, JobAction::countFailed, false},
    };
    for (const auto& c : cases) {
        const OutcomeRule rule = outcomeRule(c.outcome, c.pool);
        // The outcome and mode go into the failure text because all rows share this line, and its
        // number alone would not tell which row failed.
        EXPECT_EQ(rule.action, c.action) << int(c.outcome) << " pool " << c.pool;
        EXPECT_EQ(rule.boardOut, c.boardOut) << int(c.outcome) << " pool " << c.pool;
    }
}

TEST(Rules, AResumeRunsWhatIsNotDoneMovesAsideWhatTheJournalLacks) {
    const std::vector<std::string> plan{"c11-voltage-all", "c11-current-all", "c14-voltage-all"};
    const JournalEntries journal{{{"a", "c11-voltage-all"}, {1, ""}},
                                 {{"a", "c14-voltage-all"}, {1, ""}},
                                 {{"b", "c11-current-all"}, {1, ""}}};
    // Two keys match the journal. Chip a's c14 job is in the journal only, and chip b's c14 job is
    // a result only, so each kind of mismatch occurs once.
    const std::set<JournalKey> present{
        {"a", "c11-voltage-all"}, {"b", "c11-current-all"}, {"b", "c14-voltage-all"}};
    std::string error;
    const auto state = resumeState(plan, {"a", "b"}, journal, present, error);
    // Ends the test on failure, since the lines below dereference the optional.
    ASSERT_TRUE(state) << error;
    EXPECT_EQ(state->done,
              (std::set<JournalKey>{{"a", "c11-voltage-all"}, {"b", "c11-current-all"}}));
    EXPECT_EQ(state->moveAside, (std::vector<JournalKey>{{"b", "c14-voltage-all"}}));
    EXPECT_EQ(state->runAgain, (std::vector<JournalKey>{{"a", "c14-voltage-all"}}));
    // Index 2 has a journal line but no result, so it is pending as well as in runAgain.
    EXPECT_EQ(state->pending.at("a"), (std::vector<int>{1, 2}));
    // Index 0 has neither line nor result; index 2 has a result that the journal lacks, so it runs
    // again.
    EXPECT_EQ(state->pending.at("b"), (std::vector<int>{0, 2}));
}

TEST(Rules, AJournalNamingWhatTheCampaignLacksIsRefused) {
    std::string error;
    // The job is in the plan, so the unknown chip z alone causes the refusal.
    EXPECT_FALSE(
        resumeState({"c11-voltage-all"}, {"a"}, {{{"z", "c11-voltage-all"}, {}}}, {}, error));
    EXPECT_EQ(error,
              "the journal names z c11-voltage-all, which the campaign's chips does not have");
    // Here the chip "" is known and the job is not; the message then leaves out the chip and the
    // space after it.
    EXPECT_FALSE(
        resumeState({"c11-voltage-all"}, {""}, {{{"", "c12-voltage-all"}, {}}}, {}, error));
    EXPECT_EQ(error, "the journal names c12-voltage-all, which the campaign's plan does not have");
}

TEST(Rules, CompleteOnlyWhenEveryChipHasEveryJobInTheJournal) {
    const std::vector<std::string> plan{"j1", "j2"};
    JournalEntries journal{{{"a", "j1"}, {}}, {{"a", "j2"}, {}}, {{"b", "j2"}, {}}};
    EXPECT_EQ(missingJobs(plan, {"a", "b"}, journal), (std::vector<JournalKey>{{"b", "j1"}}));
    // An empty entry is enough, because missingJobs looks only at the keys.
    journal[{"b", "j1"}] = {};
    EXPECT_TRUE(missingJobs(plan, {"a", "b"}, journal).empty());
    EXPECT_EQ(missingJobs(plan, {"a", "b", "c"}, journal).size(), 2u); // an absent chip
}

// A row lists signal, stopped, jobsFailed, missing and reportsFailed. 128 + 15 gives 143 although
// that row has the other faults too; the last four rows show that one fault alone gives 1.
TEST(Rules, ExitStatus) {
    const struct {
        CampaignEnd end;
        int status;
    } cases[] = {
        {{}, 0},
        {{2, false, 0, 0, false}, 130},
        {{15, true, 1, 3, true}, 143},
        {{0, true, 0, 0, false}, 1},
        {{0, false, 1, 0, false}, 1},
        {{0, false, 0, 1, false}, 1}, // "all done" is never said with a job missing
        {{0, false, 0, 0, true}, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(exitStatus(c.end), c.status);
    }
}

} // namespace
