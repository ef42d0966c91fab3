/*
 * Hands out job indices to boards and takes them back as jobs end. next() moves an index from a
 * queue into the board's running slot, and finished() empties the slot, asks outcomeRule what
 * follows and requeues the job where needed. The caller has to report each end through finished(),
 * or the board gets no further job.
 */
#include "Scheduler.h"

#include <algorithm>

Scheduler Scheduler::forChips(std::vector<std::deque<int>> pendingOfBoard) {
    Scheduler scheduler;
    for (std::deque<int>& pending : pendingOfBoard) {
        scheduler.boards.push_back({std::move(pending), std::nullopt, false});
    }
    return scheduler;
}

Scheduler Scheduler::forPool(int boardCount, std::deque<int> pending) {
    Scheduler scheduler;
    scheduler.boards.resize(std::size_t(boardCount));
    scheduler.queue = std::move(pending);
    scheduler.sharedQueue = true;
    return scheduler;
}

Scheduler Scheduler::forPoolShares(std::vector<std::deque<int>> shareOfBoard) {
    Scheduler scheduler = forChips(std::move(shareOfBoard));
    scheduler.sharedQueue = true;
    return scheduler;
}

std::deque<int>& Scheduler::queueOf(int board) {
    return sharedQueue ? queue : boards[std::size_t(board)].pending;
}

std::optional<int> Scheduler::next(int board) {
    Board& b = boards[std::size_t(board)];
    if (stopped || b.out || b.running) {
        return std::nullopt;
    }
    std::deque<int>* from = &b.pending;
    bool shortest = false;
    if (sharedQueue && !queue.empty()) {
        from = &queue;
    } else if (sharedQueue && b.pending.empty()) {
        // Its share done, a board takes the shortest job of the fullest share left.
        for (Board& other : boards) {
            // Only a strictly longer share replaces the choice, so ties go to the lower board
            // index: with shares of 1, 3 and 3 jobs, the second board gives one up.
            if (other.pending.size() > (from == &b.pending ? 0 : from->size())) {
                from = &other.pending;
                shortest = true;
            }
        }
    }
    if (from->empty()) {
        return std::nullopt;
    }
    // The scheduler knows no job lengths: the back is the shortest only if the caller ordered each
    // share longest first.
    b.running = shortest ? from->back() : from->front();
    shortest ? from->pop_back() : from->pop_front();
    return b.running;
}

OutcomeRule Scheduler::finished(int board, int job, JobOutcome outcome) {
    Board& b = boards[std::size_t(board)];
    b.running.reset();
    const OutcomeRule rule = outcomeRule(outcome, sharedQueue);
    b.out = b.out || rule.boardOut;
    // Runs before the switch so that the failed job still ends up in front: queue {7}, share {3,
    // 4} and failed job 5 become {5, 7, 3, 4}.
    if (sharedQueue && b.out) {
        queue.insert(queue.end(), b.pending.begin(), b.pending.end());
        b.pending.clear();
    }
    switch (rule.action) {
    case JobAction::runElsewhere:
        queue.push_front(job);
        break;
    case JobAction::leaveToResume:
        b.pending.push_front(job);
        break;
    case JobAction::stopCampaign:
        stopped = true;
        // The job has no result, so it goes back and still counts among the jobs left.
        queueOf(board).push_front(job);
        break;
    case JobAction::keep:
    case JobAction::countFailed:
        break;
    }
    return rule;
}

bool Scheduler::anyRunning() const {
    return std::any_of(boards.begin(), boards.end(), [](const Board& b) { return b.running; });
}

std::vector<int> Scheduler::jobsLeft(int board) const {
    const Board& b = boards[std::size_t(board)];
    std::vector<int> left(b.pending.begin(), b.pending.end());
    // next() took the running job out of pending, so it is added again here, in front.
    if (b.running) {
        left.insert(left.begin(), *b.running);
    }
    return left;
}

std::vector<int> Scheduler::poolJobsLeft() const {
    std::vector<int> left(queue.begin(), queue.end());
    for (const Board& b : boards) {
        left.insert(left.end(), b.pending.begin(), b.pending.end());
    }
    return left;
}

int Scheduler::boardsLeft() const {
    return int(std::count_if(boards.begin(), boards.end(), [](const Board& b) { return !b.out; }));
}
