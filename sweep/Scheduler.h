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
    // Pool with a share of the jobs planned for each board: a board runs its share, then takes
    // the shortest job left of the board with most jobs left. A job whose board failed, and
    // the share of a board taken out, go to any board first.
    static Scheduler forPoolShares(std::vector<std::deque<int>> shareOfBoard);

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
    // The job running on `board` (first) and the board's own jobs still to start.
    std::vector<int> jobsLeft(int board) const;
    // Pool: every job not started yet, the shared ones first.
    std::vector<int> poolJobsLeft() const;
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
