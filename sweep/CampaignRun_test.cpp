// The campaign loop against a scripted runner, in the manner of ninja's FakeCommandRunner:
// each case scripts how each board's jobs end and checks what ran where, what was kept, and
// what is left.
#include "CampaignRun.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <utility>

namespace {

// Ends every started job at the next wait(), as the script says (done unless told otherwise).
class FakeRunner : public JobRunner {
  public:
    std::map<std::pair<int, int>, JobOutcome> script; // (board, job) -> outcome
    std::vector<std::pair<int, int>> started;         // (board, job) in start order
    std::set<int> signalAfterStarts;                  // a Ctrl-C after this many starts
    int stops = 0;

    // Comparing the running total of starts with the script places the signal exactly. With {2},
    // the second start raises it, and the next wait() delivers it.
    void start(int board, int job) override {
        started.emplace_back(board, job);
        running.emplace_back(board, job);
        if (signalAfterStarts.count(int(started.size()))) {
            signalPending = true;
        }
    }
    std::vector<RunnerEvent> wait() override {
        std::vector<RunnerEvent> events;
        if (signalPending) {
            // Cleared on delivery, so one scripted count gives one signal event.
            signalPending = false;
            // The signal goes ahead of the job ends in the same batch. runCampaign handles events
            // in order, so the scheduler is already stopped when it hears that these jobs
            // finished.
            RunnerEvent signal;
            signal.kind = RunnerEvent::Kind::signal;
            signal.signal = 2;
            events.push_back(signal);
        }
        // Jobs are reported in start order, each as one finished cell and then its end. The tests
        // rely on this order when they compare `kept` with `started`.
        for (const auto& [board, job] : running) {
            RunnerEvent cell;
            cell.kind = RunnerEvent::Kind::cellDone;
            cell.board = board;
            cell.job = job;
            events.push_back(cell);
            // `kind` is left at its default, which is jobEnded.
            RunnerEvent end;
            end.board = board;
            end.job = job;
            const auto scripted = script.find({board, job});
            end.outcome = scripted == script.end() ? JobOutcome::done : scripted->second;
            end.detail = "scripted";
            events.push_back(end);
        }
        // Each job ends once. The loop calls start() again only after wait() has returned, so the
        // next batch collects in an empty list.
        running.clear();
        return events;
    }
    // Counts the call but leaves `running` alone: jobs under way still end as scripted, as if they
    // had completed just before the stop reached them.
    void stopAll(bool) override { ++stops; }

  private:
    std::vector<std::pair<int, int>> running;
    bool signalPending = false;
};

// Stands in for the campaign folder: it records the order of the keeps and can refuse chosen jobs,
// which drives the loop's path for a failed keep.
class FakeSink : public CampaignSink {
  public:
    std::vector<std::pair<int, int>> kept;
    std::vector<std::pair<int, JobAction>> ended; // (job, action) of jobs not kept
    std::set<int> failingKeeps;                   // jobs whose journal line cannot be written
    int cells = 0;

    bool keep(int board, int job, double, std::string& error) override {
        if (failingKeeps.count(job)) {
            // The loop puts this text into its own message, so a refusal has to fill it in.
            error = "cannot write the journal";
            return false;
        }
        kept.emplace_back(board, job);
        return true;
    }
    void cellDone(int, int) override { ++cells; }
    void jobEnded(int, int job, const RunnerEvent&, const OutcomeRule& rule) override {
        // The loop calls jobEnded after a successful keep as well; those jobs are already in
        // `kept`.
        if (rule.action != JobAction::keep) {
            ended.emplace_back(job, rule.action);
        }
    }
    void message(const std::string&, bool) override {}
    void tick() override {}
};

using Runs = std::vector<std::pair<int, int>>;

// Both boards get a job before the first wait, and both end in it, so the starts alternate: job 0
// on boards 0 and 1, then job 1 on each. Four jobs with one cell each make four cells.
TEST(CampaignRun, PerChipEveryBoardRunsItsOwnChipsJobs) {
    Scheduler scheduler = Scheduler::forChips({{0, 1}, {0, 1}});
    FakeRunner runner;
    FakeSink sink;
    const RunResult result = runCampaign(scheduler, runner, sink);
    EXPECT_EQ(runner.started, (Runs{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
    EXPECT_EQ(sink.kept, runner.started);
    EXPECT_EQ(result.jobsKept, 4);
    EXPECT_EQ(result.jobsFailed, 0);
    EXPECT_EQ(sink.cells, 4);
}

// Each case runs a whole campaign on a fresh scheduler and compares what was kept, what stays
// queued and how the run is summed up. Jobs that the script does not mention end as done.
TEST(CampaignRun, OutcomesTable) {
    const struct Case {
        const char* name;
        bool pool;
        std::vector<std::deque<int>> perChip; // per chip: each board's jobs
        std::deque<int> shared;               // pool: the queue
        std::map<std::pair<int, int>, JobOutcome> script;
        // The order counts too. In the first case board 0 stalls on job 0 while board 1 finishes
        // job 1; board 1 then runs the returned job 0 before job 2, hence 1, 0, 2.
        Runs kept;
        std::vector<std::vector<int>> left; // per board (per chip), or {pool queue}
        int failed;
        bool stopped;
    } cases[] = {
        {"pool: a stalled board's job finishes on the healthy one",
         true,
         {},
         {0, 1, 2},
         {{{0, 0}, JobOutcome::stalled}},
         {{1, 1}, {1, 0}, {1, 2}},
         {{}},
         0,
         false},
        {"pool: a failed board's job runs again elsewhere",
         true,
         {},
         {0, 1},
         {{{1, 1}, JobOutcome::boardFailed}},
         {{0, 0}, {0, 1}},
         {{}},
         0,
         false},
        {"pool: every board lost leaves the jobs queued",
         true,
         {},
         {0, 1, 2},
         {{{0, 0}, JobOutcome::workerLost}, {{1, 1}, JobOutcome::stalled}},
         {},
         {{1, 0, 2}},
         0,
         false},
        {"per chip: a stalled board leaves its chip's jobs, the other chip goes on",
         false,
         {{0, 1, 2}, {0, 1, 2}},
         {},
         {{{0, 1}, JobOutcome::stalled}},
         {{0, 0}, {1, 0}, {1, 1}, {1, 2}},
         {{1, 2}, {}},
         0,
         false},
        {"per chip: a job failing by itself is counted, its chip goes on",
         false,
         {{0, 1}},
         {},
         {{{0, 0}, JobOutcome::failed}},
         {{0, 1}},
         {{}},
         1,
         false},
        {"refused vectors stop every board",
         false,
         {{0, 1}, {0, 1}},
         {},
         {{{0, 0}, JobOutcome::vectorsRefused}},
         {{1, 0}},
         {{0, 1}, {1}},
         0,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Pool cases have two boards, 0 and 1, which the scripts name. Per-chip cases have one
        // board for each entry of `perChip`.
        Scheduler scheduler =
            c.pool ? Scheduler::forPool(2, c.shared) : Scheduler::forChips(c.perChip);
        FakeRunner runner;
        runner.script = c.script;
        FakeSink sink;
        const RunResult result = runCampaign(scheduler, runner, sink);
        EXPECT_EQ(sink.kept, c.kept);
        // Counts jobs that failed by themselves. A stalled or failed board leaves it at 0, because
        // its job is queued again rather than counted.
        EXPECT_EQ(result.jobsFailed, c.failed);
        EXPECT_EQ(result.stopped, c.stopped);
        EXPECT_FALSE(scheduler.anyRunning());
        // A pool has one queue for all boards, so just the first entry of `left` is compared; per
        // chip there is one entry for each board.
        if (c.pool) {
            EXPECT_EQ(scheduler.poolJobsLeft(), c.left[0]);
        } else {
            for (std::size_t b = 0; b < c.left.size(); ++b) {
                EXPECT_EQ(scheduler.jobsLeft(int(b)), c.left[b]) << "board " << b;
            }
        }
    }
}

// The first block checks how a board with an empty share takes work from another, the second what
// becomes of the share of a board that drops out.
TEST(CampaignRun, PoolSharesAreRunThenTakenFromTheFullestAndALostBoardsShareGoesToTheOthers) {
    {
        // Two rounds use up board 0's jobs 0 and 1 while board 1 runs 2 and 3. That leaves 4 and
        // 5: board 0 takes 5 from the end and board 1 goes on with 4.
        Scheduler scheduler = Scheduler::forPoolShares({{0, 1}, {2, 3, 4, 5}});
        FakeRunner runner;
        FakeSink sink;
        runCampaign(scheduler, runner, sink);
        // Board 0 ran its share, then the shortest left of board 1's: its last.
        EXPECT_EQ(runner.started, (Runs{{0, 0}, {1, 2}, {0, 1}, {1, 3}, {0, 5}, {1, 4}}));
    }
    {
        Scheduler scheduler = Scheduler::forPoolShares({{0, 1}, {2, 3, 4}});
        FakeRunner runner;
        runner.script = {{{1, 2}, JobOutcome::boardFailed}};
        FakeSink sink;
        runCampaign(scheduler, runner, sink);
        // Board 1 fails on its first job, so 2, 3 and 4 all move to board 0, which is expected to
        // run them before its own job 1.
        EXPECT_EQ(sink.kept, (Runs{{0, 0}, {0, 2}, {0, 3}, {0, 4}, {0, 1}}));
        EXPECT_TRUE(scheduler.poolJobsLeft().empty());
    }
}

// The signal is raised by the second start, so it arrives in the same batch as the ends of both
// running jobs. Those two are kept, and the jobs behind them stay queued.
TEST(CampaignRun, ACtrlCStartsNothingMoreYetKeepsWhatFinished) {
    Scheduler scheduler = Scheduler::forChips({{0, 1, 2}, {0, 1, 2}});
    FakeRunner runner;
    runner.signalAfterStarts = {2};
    FakeSink sink;
    const RunResult result = runCampaign(scheduler, runner, sink);
    EXPECT_EQ(result.signal, 2);
    EXPECT_EQ(runner.started, (Runs{{0, 0}, {1, 0}}));
    EXPECT_EQ(sink.kept, runner.started); // both ended "done" as the sweep was stopping
    // One signal gives one stop; the two jobs that end after it are kept and ask for no other.
    EXPECT_EQ(runner.stops, 1);
    EXPECT_EQ(scheduler.jobsLeft(0), (std::vector<int>{1, 2}));
}

// The loop refills the board before it writes the journal, so job 2 is already running when the
// keep of job 1 fails.
TEST(CampaignRun, AResultThatCannotBeJournalledStopsTheCampaign) {
    Scheduler scheduler = Scheduler::forPool(1, {0, 1, 2, 3});
    FakeRunner runner;
    FakeSink sink;
    // Job 2 has to be refused as well: it ends as done while the campaign is stopping, and the
    // loop still tries to keep such a job.
    sink.failingKeeps = {1, 2, 3}; // a journal that failed once stays failed
    const RunResult result = runCampaign(scheduler, runner, sink);
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(sink.kept, (Runs{{0, 0}}));
    // The board had its next job before the journal line failed; nothing started after.
    EXPECT_EQ(runner.started, (Runs{{0, 0}, {0, 1}, {0, 2}}));
    EXPECT_EQ(scheduler.poolJobsLeft(), (std::vector<int>{3}));
    // Jobs 1 and 2 both fail to be kept, and each failure stops the runner, so more than one stop
    // is fine here.
    EXPECT_GE(runner.stops, 1);
}

} // namespace
