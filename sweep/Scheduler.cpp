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

std::deque<int>& Scheduler::queueOf(int board) {
    return sharedQueue ? queue : boards[std::size_t(board)].pending;
}

std::optional<int> Scheduler::next(int board) {
    Board& b = boards[std::size_t(board)];
    std::deque<int>& pending = queueOf(board);
    if (stopped || b.out || b.running || pending.empty()) {
        return std::nullopt;
    }
    b.running = pending.front();
    pending.pop_front();
    return b.running;
}

OutcomeRule Scheduler::finished(int board, int job, JobOutcome outcome) {
    Board& b = boards[std::size_t(board)];
    b.running.reset();
    const OutcomeRule rule = outcomeRule(outcome, sharedQueue);
    b.out = b.out || rule.boardOut;
    switch (rule.action) {
    case JobAction::runElsewhere:
        queue.push_front(job);
        break;
    case JobAction::leaveToResume:
        b.pending.push_front(job);
        break;
    case JobAction::stopCampaign:
        stopped = true;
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
    if (b.running) {
        left.insert(left.begin(), *b.running);
    }
    return left;
}

int Scheduler::boardsLeft() const {
    return int(std::count_if(boards.begin(), boards.end(), [](const Board& b) { return !b.out; }));
}
