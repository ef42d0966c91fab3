// The loop of a campaign: starts jobs on free boards as the scheduler says, and hands each
// event of the boards to the scheduler and to the sink. The boards are behind JobRunner (a
// worker process per board; a scripted fake in tests), the folder behind CampaignSink.
#pragma once

#include "Scheduler.h"

#include <string>
#include <vector>

struct RunnerEvent {
    enum class Kind { cellDone, jobEnded, signal };
    Kind kind = Kind::jobEnded;
    int board = -1;
    int job = -1;
    JobOutcome outcome = JobOutcome::done;
    double seconds = 0;
    int signal = 0;
    std::string detail; // what went wrong, in words
};

class JobRunner {
  public:
    virtual ~JobRunner() = default;
    // Starts `job` on `board`. A job that cannot start ends with an event like any other.
    virtual void start(int board, int job) = 0;
    // Waits for what happens next; may return nothing when it is time to redraw.
    virtual std::vector<RunnerEvent> wait() = 0;
    // Stops every running job: let go at once when `hard`.
    virtual void stopAll(bool hard) = 0;
};

class CampaignSink {
  public:
    virtual ~CampaignSink() = default;
    // Puts a finished job's result in place and journals it; false, with `error`, on failure.
    virtual bool keep(int board, int job, double seconds, std::string& error) = 0;
    virtual void cellDone(int board, int job) = 0;
    virtual void jobEnded(int board, int job, const RunnerEvent& event,
                          const OutcomeRule& rule) = 0;
    // A message of the loop itself (a failed keep, the interrupt).
    virtual void message(const std::string& text, bool isError) = 0;
    virtual void tick() = 0;
};

struct RunResult {
    int signal = 0;
    bool stopped = false; // a fault stopped every board
    int jobsFailed = 0;
    int jobsKept = 0;
};

RunResult runCampaign(Scheduler& scheduler, JobRunner& runner, CampaignSink& sink);
