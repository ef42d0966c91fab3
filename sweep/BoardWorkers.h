// A worker process per board: forked once its board is open, it runs the jobs the campaign
// hands it through the tool's own run (DefectRun) and reports each cell and each job's end.
// One process per board keeps the device library's one-thread rule without serialising
// anything: every board pauses 10 ms per chunk on its own. The sweep itself only moves files
// and keeps the journal.
#pragma once

#include "CampaignRun.h"
#include "Devices.h"
#include "Plan.h"

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

struct WorkerBoard {
    DeviceEntry entry; // the open board
    int resultsFolder; // where its jobs' console texts go (DIR/NAME, or DIR in pool mode)
    int stagingFolder; // where its jobs write their results (.partial/NAME, or .partial)
};

class BoardWorkers : public JobRunner {
  public:
    // `vectorTextOf[j]` is job j's vector text. Signals SIGINT and SIGTERM arrive through
    // `signalFd` (a signalfd; they are blocked). A job silent for `stallSeconds` beyond three
    // times its cell's time has a hung board. `redrawMilliseconds`: how often wait() returns.
    BoardWorkers(std::vector<WorkerBoard> boards, const std::vector<Job>& jobs,
                 std::vector<std::string> vectorTextOf, bool pool, int stallSeconds, int signalFd,
                 int redrawMilliseconds);
    ~BoardWorkers() override;
    BoardWorkers(const BoardWorkers&) = delete;
    BoardWorkers& operator=(const BoardWorkers&) = delete;

    void start(int board, int job) override;
    std::vector<RunnerEvent> wait() override;
    void stopAll(bool hard) override;

    // Cells done of the job running on `board`, and how long it has run.
    int cellsDone(int board) const { return workers[std::size_t(board)].cells; }
    double secondsRunning(int board) const;

  private:
    using Clock = std::chrono::steady_clock;
    struct Worker {
        pid_t pid = -1;
        int socket = -1;
        std::optional<int> job;
        int cells = 0;
        Clock::time_point started;
        Clock::time_point lastWord;
        bool stalled = false; // killed by the stall watch
    };
    void fork(int board);
    void lose(int board, std::vector<RunnerEvent>& events);
    void hear(int board, std::vector<RunnerEvent>& events);
    void watch();

    std::vector<WorkerBoard> boards;
    const std::vector<Job>& jobs;
    std::vector<std::string> vectorTextOf;
    std::vector<Worker> workers;
    // Per console text: its job started before in this run, so the text is added to. In pool
    // mode the boards share one per job, per chip each chip has its own.
    std::vector<bool> attempted;
    bool pool;
    std::vector<RunnerEvent> pending;
    int stallSeconds;
    int signalFd;
    int redrawMilliseconds;
};
