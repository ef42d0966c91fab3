#include "CampaignRun.h"

namespace {

void startWhatCan(Scheduler& scheduler, JobRunner& runner) {
    for (int board = 0; board < scheduler.boardCount(); ++board) {
        if (const std::optional<int> job = scheduler.next(board)) {
            runner.start(board, *job);
        }
    }
}

} // namespace

RunResult runCampaign(Scheduler& scheduler, JobRunner& runner, CampaignSink& sink) {
    RunResult result;
    auto stopEverything = [&] {
        scheduler.stop();
        runner.stopAll(false);
    };
    struct Ended {
        const RunnerEvent* event;
        OutcomeRule rule;
        bool wasStopped;
    };
    for (;;) {
        startWhatCan(scheduler, runner);
        if (!scheduler.anyRunning()) {
            break;
        }
        const std::vector<RunnerEvent> events = runner.wait();
        // First every board that is free again gets its next job, then the sweep's own work
        // (the journal lines) is done while the boards run.
        std::vector<Ended> ended;
        for (const RunnerEvent& event : events) {
            switch (event.kind) {
            case RunnerEvent::Kind::signal:
                if (result.signal == 0) {
                    result.signal = event.signal;
                    sink.message("kerbitsweep: stopping the running jobs", false);
                    stopEverything();
                } else {
                    // A second Ctrl-C: no more waiting for the boards.
                    runner.stopAll(true);
                }
                break;
            case RunnerEvent::Kind::cellDone:
                sink.cellDone(event.board, event.job);
                break;
            case RunnerEvent::Kind::jobEnded: {
                const bool wasStopped = scheduler.isStopped();
                ended.push_back({&event, scheduler.finished(event.board, event.job, event.outcome),
                                 wasStopped});
                break;
            }
            }
        }
        startWhatCan(scheduler, runner);
        for (const Ended& end : ended) {
            const RunnerEvent& event = *end.event;
            if (end.rule.action == JobAction::keep) {
                // A job that completed as the campaign was stopping keeps its result too.
                std::string error;
                if (!sink.keep(event.board, event.job, event.seconds, error)) {
                    sink.message("kerbitsweep: " + error, true);
                    result.stopped = true;
                    stopEverything();
                    continue;
                }
                ++result.jobsKept;
            } else if (end.wasStopped) {
                continue; // stopped by the sweep itself: it runs again on resume
            } else if (end.rule.action == JobAction::countFailed) {
                ++result.jobsFailed;
            } else if (end.rule.action == JobAction::stopCampaign) {
                result.stopped = true;
                stopEverything();
            }
            sink.jobEnded(event.board, event.job, event, end.rule);
        }
        sink.tick();
    }
    return result;
}
