/*
 * Records finished jobs and tells the user how the campaign stands. A good result goes through
 * keep(), which writes the journal, then updates the entries and the measured cost, then prints;
 * jobEnded() only words the other outcomes. total() joins the entries with the cells that running
 * boards have done so far, and both the finished line and the redraw in tick() use it. In pool
 * mode the boards share one job list; otherwise each chip runs the whole list itself, which
 * changes the keys, labels and sums.
 */
#include "ResultKeeper.h"

#include <algorithm>

ResultKeeper::ResultKeeper(const std::vector<Job>& jobs, const std::vector<BoardPlace>& places,
                           bool pool, JournalWriter& journal, JournalEntries& entries,
                           int chipsInCampaign, const Scheduler& scheduler,
                           const BoardWorkers& workers, ProgressPrinter& printer)
    : jobs(jobs), places(places), pool(pool), journal(journal), entries(entries),
      chipsInCampaign(chipsInCampaign), scheduler(scheduler), workers(workers), printer(printer) {}

// Both sums must cover the same jobs, since secondsLeft() divides one by the other.
void ResultKeeper::measuredBefore(long chunks, double seconds) {
    chunksMeasured += chunks;
    secondsMeasured += seconds;
}

bool ResultKeeper::keep(int board, int job, double seconds, std::string& error) {
    const BoardPlace& place = places[std::size_t(board)];
    const Job& done = jobs[std::size_t(job)];
    // The worker has put the result in place and flushed its folder before it said "done": a
    // crash before this line leaves a result the journal lacks, which the next run moves aside
    // and runs again.
    const std::string line = pool ? poolJournalLine(done.name, seconds, place.chip)
                                  : journalLine(place.chip, done.name, seconds);
    // The journal comes first: if the append fails, the job is not counted in memory either, and
    // the caller gets the error.
    if (!journal.append(line, error)) {
        return false;
    }
    // A pool job is done once for all chips, so its key has no chip and the value names the one
    // that ran it. Otherwise the chip is part of the key, as the same job name recurs on each
    // chip.
    entries[{pool ? "" : place.chip, done.name}] = {seconds, pool ? place.chip : ""};
    chunksMeasured += done.chunks();
    secondsMeasured += seconds;
    // Printed after the updates above, so that total() and chipNote() include this job.
    printer.jobFinished(label(board, job), done.cells, seconds, total(), chipNote(board));
    return true;
}

// Nothing to store per cell: total() and tick() ask the workers for their counts when they need
// them.
void ResultKeeper::cellDone(int, int) {}

void ResultKeeper::jobEnded(int board, int job, const RunnerEvent& event, const OutcomeRule& rule) {
    const std::string what = label(board, job);
    const BoardPlace& place = places[std::size_t(board)];
    switch (rule.action) {
    // Silent here, because keep() prints the line for a good result.
    case JobAction::keep:
        break;
    case JobAction::runElsewhere:
        // The number left is read now, so the scheduler must already have dropped this board for
        // the message to be right.
        printer.message("kerbitsweep: " + event.detail + " in " + what + " on " + place.chip +
                            "; the board is taken out of the campaign, " +
                            std::to_string(scheduler.boardsLeft()) + " left" +
                            (scheduler.boardsLeft() > 0 ? "; the job runs again" : ""),
                        true);
        break;
    case JobAction::leaveToResume: {
        const std::size_t left = scheduler.jobsLeft(board).size();
        printer.message("kerbitsweep: " + event.detail + " in " + what +
                            "; the board is taken out of the campaign; chip " + place.chip +
                            " has " + std::to_string(left) + " job(s) left for a resume",
                        true);
        break;
    }
    case JobAction::countFailed:
        printer.message("kerbitsweep: " + what + " failed: " + event.detail +
                            "; its console text "
                            "is in " +
                            place.shownResults + "/" + jobs[std::size_t(job)].name + ".log",
                        true);
        break;
    case JobAction::stopCampaign:
        printer.message("kerbitsweep: " + what + " refused the vectors: " + event.detail, true);
        break;
    }
}

void ResultKeeper::message(const std::string& text, bool isError) {
    printer.message(text, isError);
}

std::string ResultKeeper::label(int board, int job) const {
    const std::string& name = jobs[std::size_t(job)].name;
    return pool ? name : places[std::size_t(board)].chip + " " + name;
}

std::string ResultKeeper::chipNote(int board) const {
    if (pool) {
        return "on " + places[std::size_t(board)].chip;
    }
    const std::string& chip = places[std::size_t(board)].chip;
    // Counts the entries whose key has this chip, against the full job list that each chip runs: 2
    // of 36 gives "kerbit2: 2/36". Pool keys hold no chip, hence the separate answer above.
    const auto done = std::count_if(entries.begin(), entries.end(),
                                    [&](const auto& entry) { return entry.first.first == chip; });
    return chip + ": " + std::to_string(done) + "/" + std::to_string(jobs.size());
}

TotalView ResultKeeper::total() const {
    TotalView t;
    // Two chips with 36 jobs each make 72 jobs, while a pool runs the 36 once.
    const int chips = pool ? 1 : chipsInCampaign;
    t.jobs = chips * int(jobs.size());
    t.jobsDone = int(entries.size());
    for (const Job& job : jobs) {
        t.cells += long(chips) * job.cells;
    }
    for (const auto& [key, entry] : entries) {
        // An entry whose name is not in the job list adds no cells.
        const auto job = std::find_if(jobs.begin(), jobs.end(),
                                      [&](const Job& j) { return j.name == key.second; });
        t.cellsDone += job != jobs.end() ? job->cells : 0;
    }
    Estimate e;
    long longestChip = 0;
    long running = 0; // what is left of the running jobs
    for (int b = 0; b < scheduler.boardCount(); ++b) {
        const std::vector<int> left = scheduler.jobsLeft(b);
        long chunks = 0;
        for (int job : left) {
            chunks += jobs[std::size_t(job)].chunks();
        }
        if (scheduler.isRunning(b)) {
            t.cellsDone += workers.cellsDone(b);
            // The running job is the first of the board's jobs left. A running board must
            // therefore have at least one, as front() on an empty list is undefined.
            const Job& job = jobs[std::size_t(left.front())];
            // For a job of 50 chunks at 5 per cell with 4 cells done, 30 remain, so the board's
            // sum drops by 20. The lower bound keeps the remainder from going negative.
            const long remaining =
                std::max(0L, job.chunks() - long(workers.cellsDone(b)) * job.chunksPerCell());
            chunks -= job.chunks() - remaining;
            running += remaining;
        }
        longestChip = std::max(longestChip, chunks);
    }
    if (pool) {
        e.chunksLeft = running;
        for (int job : scheduler.poolJobsLeft()) {
            e.chunksLeft += jobs[std::size_t(job)].chunks();
        }
        e.parallel =
            std::max(1, std::min(scheduler.boardsLeft(), int(scheduler.poolJobsLeft().size()) + 1));
    } else {
        // Each chip runs its own plan: the campaign ends with its slowest chip.
        e.chunksLeft = longestChip;
        // longestChip is already the work of a single board, so dividing it by the number of
        // boards would count their parallel work twice.
        e.parallel = 1;
    }
    e.chunksMeasured = chunksMeasured;
    e.secondsMeasured = secondsMeasured;
    t.secondsLeft = secondsLeft(e);
    return t;
}

// Can be called as often as the caller likes: it draws only on a terminal and at least 200 ms
// after the last drawing. The steady clock keeps that interval right when the system time is
// changed.
void ResultKeeper::tick() {
    if (printer.kind() != ProgressPrinter::Mode::terminal ||
        std::chrono::steady_clock::now() - lastDraw < std::chrono::milliseconds(200)) {
        return;
    }
    lastDraw = std::chrono::steady_clock::now();
    std::vector<RunningJobView> views;
    for (int b = 0; b < scheduler.boardCount(); ++b) {
        if (!scheduler.isRunning(b)) {
            continue;
        }
        const int job = scheduler.jobsLeft(b).front();
        // A pool line names the board's chip after the job and has no note; otherwise the label
        // starts with the chip and the note gives that chip's own count.
        views.push_back({label(b, job) + (pool ? " on " + places[std::size_t(b)].chip : ""),
                         workers.cellsDone(b), jobs[std::size_t(job)].cells,
                         workers.secondsRunning(b), pool ? "" : chipNote(b)});
    }
    printer.show(views, total());
}
