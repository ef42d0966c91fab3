// Which job each board runs next, and what a job's end changes: the dispatch of a campaign as
// a plain state machine, with no processes in it (CampaignRun drives it; tests drive it with
// scripted outcomes).
#pragma once

#include "Rules.h"

#include <deque>
#include <optional>
#include <vector>

class Scheduler {
  public:
    // Per chip: each board runs its own chip's jobs, in the order given.
    static Scheduler forChips(std::vector<std::deque<int>> pendingOfBoard);
    // Pool: `boards` boards share one queue, in the order given.
    static Scheduler forPool(int boards, std::deque<int> pending);

    bool pool() const { return sharedQueue; }
    int boardCount() const { return int(boards.size()); }

    // The job board `board` should start now, if any; it then counts as running there.
    std::optional<int> next(int board);
    // A job ended on its board; returns what that means and updates the queues.
    OutcomeRule finished(int board, int job, JobOutcome outcome);
    // Nothing more starts (an interrupt, a fault that stops the campaign).
    void stop() { stopped = true; }

    bool isStopped() const { return stopped; }
    bool isRunning(int board) const { return boards[std::size_t(board)].running.has_value(); }
    bool isOut(int board) const { return boards[std::size_t(board)].out; }
    bool anyRunning() const;
    // Jobs that have not run to their end: queued, and (per chip) those of boards taken out.
    std::vector<int> jobsLeft(int board) const;
    std::vector<int> poolJobsLeft() const { return {queue.begin(), queue.end()}; }
    int boardsLeft() const;

  private:
    struct Board {
        std::deque<int> pending; // per chip
        std::optional<int> running;
        bool out = false;
    };
    std::deque<int>& queueOf(int board);

    std::vector<Board> boards;
    std::deque<int> queue; // pool
    bool sharedQueue = false;
    bool stopped = false;
};
