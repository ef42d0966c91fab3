/*
 * Runs a campaign's jobs as child processes, each under its own terminal, from a single poll loop.
 * Sweeper::go starts jobs while mayStart allows it, readOutput turns their text into flags and
 * counts, reap notes exits, and finish decides from these whether the result is kept, the job goes
 * back to the front of pending, or the sweep stops. Boards are known only as a number, boardsLeft,
 * because each tool picks its own. blockSweepSignals has to run before runSweep, so that signals
 * wait for the signalfd instead of taking their default action.
 */
#include "Sweep.h"

#include "ChildProcess.h"
#include "JobOutput.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// A job whose tool found no board is tried again a few times before a board counts as gone:
// a board another job has just let go of can take a moment to be free again.
constexpr int noBoardRetries = 3;
constexpr auto noBoardPause = std::chrono::milliseconds(200);
constexpr int redrawMilliseconds = 200;
// Without a live display the loop still has to wake up for watch(), since a hung job causes no
// event.
constexpr int watchMilliseconds = 500;
// A stopped job that has not ended by then gets SIGKILL.
constexpr auto stopGrace = std::chrono::seconds(5);
constexpr int tstContentError = 14; // kerbittest's status for a malformed TST file

// Held by unique_ptr in Sweeper::running, so references to it stay valid while that vector grows.
// A descriptor of -1 is closed or was never opened.
struct RunningJob {
    Job job;
    pid_t pid = -1;
    int terminal = -1;
    int console = -1; // the job's console text file
    JobOutputReader reader;
    Clock::time_point started;
    Clock::time_point lastOutput; // a hung board shows as a job that prints nothing
    Clock::time_point stoppedAt;
    bool stalled = false;
    int cellsDone = 0;
    // Until the tool reports its board, mayStart holds the next job back.
    bool chosen = false;
    bool boardFailed = false;
    bool noBoard = false;
    // Set once the child is reaped; from then on the pid may belong to another process and must
    // not be signalled.
    bool exited = false;
    int status = 0;
};

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Loops because write may take only part of the data. A negative descriptor or a failed write
// drops the rest, so a console file that cannot be opened does not keep the job from running.
void writeAll(int fd, const char* data, std::size_t size) {
    while (fd >= 0 && size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n <= 0) {
            return;
        }
        data += n;
        size -= std::size_t(n);
    }
}

// Serves one run: stopping is never cleared again. It keeps references to the run, folder, journal
// and printer, which must outlive it, but works on its own copy of the job list.
class Sweeper {
  public:
    Sweeper(const SweepRun& run, const CampaignFolder& folder, const Journal& journal,
            ProgressPrinter& printer)
        : run(run), folder(folder), journal(journal), printer(printer),
          pending(run.jobs.begin(), run.jobs.end()) {
        outcome.boardsLeft = run.boards;
        chunksMeasured = run.chunksMeasuredBefore;
        secondsMeasured = run.secondsMeasuredBefore;
    }

    SweepOutcome go();

  private:
    bool mayStart() const;
    void start(Job job);
    void readOutput(RunningJob& running);
    void drain(RunningJob& running);
    void reap();
    void finish(RunningJob& running);
    void takeBoardOut(const RunningJob& running, const std::string& why);
    void stop(int signal); // 0: stopped by kerbitsweep itself
    void watch();
    void redraw();
    TotalView total() const;

    const SweepRun& run;
    const CampaignFolder& folder;
    const Journal& journal;
    ProgressPrinter& printer;
    std::deque<Job> pending;
    std::vector<std::unique_ptr<RunningJob>> running;
    std::vector<std::string> attempted; // jobs already started once in this run
    SweepOutcome outcome;
    long cellsDoneNow = 0; // of the jobs finished in this run
    long chunksMeasured = 0;
    double secondsMeasured = 0;
    // Shared by all jobs: misses since a result was last kept or a board was last given up for
    // this reason.
    int noBoardStreak = 0;
    Clock::time_point notBefore = Clock::now();
    bool stopping = false;
    int signalFd = -1;
};

// The limit is the smaller of run.parallel and the boards left: with 4 allowed and 3 boards left,
// a fourth job waits. At 0 boards nothing starts, and go() ends once the running jobs have.
bool Sweeper::mayStart() const {
    if (stopping || pending.empty() || outcome.fatal || Clock::now() < notBefore) {
        return false;
    }
    if (int(running.size()) >= std::min(run.parallel, outcome.boardsLeft)) {
        return false;
    }
    // One job at a time looks for its board.
    return std::all_of(running.begin(), running.end(),
                       [](const auto& r) { return r->chosen || r->exited; });
}

void Sweeper::start(Job job) {
    auto running_ = std::make_unique<RunningJob>();
    RunningJob& r = *running_;
    r.job = std::move(job);
    // The first start in this run empties any older console text; a repeated start appends, so the
    // text of the failed try is kept.
    const bool again = std::find(attempted.begin(), attempted.end(), r.job.name) != attempted.end();
    r.console = open(folder.consolePath(r.job.name).c_str(),
                     O_WRONLY | O_CREAT | O_CLOEXEC | (again ? O_APPEND : O_TRUNC), 0644);
    if (again) {
        const char marker[] = "\n--- kerbitsweep: run again ---\n";
        writeAll(r.console, marker, sizeof marker - 1);
    } else {
        attempted.push_back(r.job.name);
    }
    std::string error;
    const TerminalChild child = startUnderTerminal(
        jobArguments(r.job, run.kerbittest, folder.stagedResultPath(r.job.name)), error);
    if (child.pid < 0) {
        printer.message("kerbitsweep: " + error, true);
        if (r.console >= 0) {
            close(r.console);
        }
        outcome.fatal = true;
        return;
    }
    // readOutput reads until nothing is left; on a blocking terminal that last read would hold up
    // every other job.
    fcntl(child.terminal, F_SETFL, fcntl(child.terminal, F_GETFL) | O_NONBLOCK);
    r.pid = child.pid;
    r.terminal = child.terminal;
    r.started = Clock::now();
    r.lastOutput = r.started;
    running.push_back(std::move(running_));
}

// Reads all that is there now and returns on EAGAIN with the terminal still open, or closes it at
// the end and sets it to -1. drain() tells the two cases apart by that.
void Sweeper::readOutput(RunningJob& r) {
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(r.terminal, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno == EAGAIN) {
            return;
        }
        if (n <= 0) { // EIO once the job has closed its side
            for (const JobLineEvent& e : r.reader.finish()) {
                r.boardFailed = r.boardFailed || e.event == JobEvent::boardFailed;
                r.noBoard = r.noBoard || e.event == JobEvent::noBoard;
            }
            close(r.terminal);
            // poll ignores negative descriptors, so the job can stay in the list until its exit is
            // reaped.
            r.terminal = -1;
            return;
        }
        writeAll(r.console, buffer, std::size_t(n));
        r.lastOutput = Clock::now();
        for (const JobLineEvent& e : r.reader.feed(std::string(buffer, std::size_t(n)))) {
            switch (e.event) {
            case JobEvent::boardChosen:
                r.chosen = true;
                break;
            case JobEvent::cellDone:
                r.cellsDone = std::min(r.cellsDone + 1, r.job.cells);
                break;
            case JobEvent::vectorsRead:
                // The count the tool reports replaces the one the job came with, and so changes
                // the stall limit in watch() and the work left in total().
                r.job.vectors = e.value;
                break;
            case JobEvent::boardFailed:
                r.boardFailed = true;
                break;
            case JobEvent::noBoard:
                r.noBoard = true;
                break;
            }
        }
    }
}

// The exit can be noticed before the last output was read, and the flags finish() decides by may
// depend on that output. Another process may still hold the terminal open, so EAGAIN ends the
// reading as well.
void Sweeper::drain(RunningJob& r) {
    // The job has ended: what it wrote is all in the terminal now.
    fcntl(r.terminal, F_SETFL, fcntl(r.terminal, F_GETFL) | O_NONBLOCK);
    while (r.terminal >= 0) {
        const int before = r.terminal;
        readOutput(r);
        if (r.terminal == before) {
            break; // EAGAIN: nothing more
        }
    }
    if (r.terminal >= 0) {
        close(r.terminal);
        r.terminal = -1;
    }
}

// Only the number falls, which lowers the limit in mayStart; no particular board is marked.
// Putting the job back is left to the caller.
void Sweeper::takeBoardOut(const RunningJob& r, const std::string& why) {
    outcome.boardsLeft = std::max(outcome.boardsLeft - 1, 0);
    std::string text = "kerbitsweep: " + why + " in " + r.job.name +
                       "; the board is taken out of the campaign, " +
                       std::to_string(outcome.boardsLeft) + " left";
    text += outcome.boardsLeft > 0 ? "; the job runs again" : "";
    printer.message(text, true);
}

// The order of the checks decides. Status 0 comes first, so a finished job counts even while
// stopping; then an end during a stop is not taken as a failure. Board trouble puts the job back
// in front of pending, and only what remains counts in jobsFailed. The output is drained first
// because it can still set the flags tested below.
void Sweeper::finish(RunningJob& r) {
    drain(r);
    if (r.console >= 0) {
        close(r.console);
        r.console = -1;
    }
    const double seconds = secondsSince(r.started);
    std::string error;
    // A job that completed as the sweep was stopping keeps its result too.
    if (r.status == 0) {
        // The result is moved before the journal line is written, so a failed move leaves no line
        // for a result that is not in place.
        if (!folder.keepResult(r.job.name, error) || !journal.record(r.job.name, seconds, error)) {
            printer.message("kerbitsweep: " + error, true);
            outcome.fatal = true;
            return;
        }
        ++outcome.jobsDone;
        noBoardStreak = 0;
        cellsDoneNow += r.job.cells;
        chunksMeasured += r.job.chunks();
        secondsMeasured += seconds;
        printer.jobFinished(r.job.name, r.job.cells, seconds, total());
        return;
    }
    if (stopping) {
        return; // stopped by the interrupt: runs again on resume
    }
    if (r.stalled) {
        takeBoardOut(r, "the board answered nothing for " +
                            std::to_string(int(secondsSince(r.lastOutput))) + " s");
        pending.push_front(r.job);
        return;
    }
    if (r.boardFailed) {
        takeBoardOut(r, "the board failed (runTest::kerbitGetOutput failed)");
        pending.push_front(r.job);
        return;
    }
    if (r.noBoard && !r.chosen) {
        // The first and second miss in a row only put off the next start by 200 ms. The third sets
        // the streak back to 0 and takes a board out, without a pause.
        if (++noBoardStreak < noBoardRetries) {
            notBefore = Clock::now() + noBoardPause;
        } else {
            noBoardStreak = 0;
            takeBoardOut(r, "no free board was found");
        }
        pending.push_front(r.job);
        return;
    }
    ++outcome.jobsFailed;
    if (r.status == tstContentError) {
        // Every job reads the same vectors: the others would fail alike.
        printer.message("kerbitsweep: kerbittest refused the vector file of " + r.job.name +
                            " (exit 14); see " + folder.consolePath(r.job.name),
                        true);
        outcome.fatal = true;
        return;
    }
    printer.message("kerbitsweep: " + r.job.name + " failed (kerbittest exit " +
                        std::to_string(r.status) + "); its console text is in " +
                        folder.consolePath(r.job.name),
                    true);
}

// Several exits can arrive as one SIGCHLD, so it collects children until none is left. It only
// marks the jobs; finish() runs later, from go().
void Sweeper::reap() {
    for (;;) {
        int waitStatus = 0;
        const pid_t pid = waitpid(-1, &waitStatus, WNOHANG);
        if (pid <= 0) {
            return;
        }
        for (auto& r : running) {
            if (r->pid == pid) {
                r->exited = true;
                r->status = shellStatus(waitStatus);
            }
        }
    }
}

void Sweeper::stop(int signal) {
    // The first stop lets each tool end and close its board; a second one leaves no time.
    const int deliver = stopping ? SIGKILL : SIGTERM;
    if (!stopping && signal != 0) {
        outcome.signal = signal;
        printer.message("kerbitsweep: stopping the running jobs", false);
    }
    stopping = true;
    // A child that has ended but is not yet reaped still holds its pid, so the signal cannot reach
    // a stranger.
    for (auto& r : running) {
        if (!r->exited) {
            kill(r->pid, deliver);
        }
    }
}

// A job that prints nothing for much longer than one cell takes waits on a hung board: it is
// stopped, and finish() takes the board out and runs the job again.
void Sweeper::watch() {
    for (auto& r : running) {
        if (r->exited) {
            continue;
        }
        // Tested before the limit below, so SIGTERM is sent once and stoppedAt keeps the time from
        // which the grace period runs.
        if (r->stalled) {
            if (Clock::now() - r->stoppedAt > stopGrace) {
                kill(r->pid, SIGKILL);
            }
            continue;
        }
        // Whole groups of 32, rounded up: 100 vectors give 131 / 32 = 4, so cellSeconds is 0.04
        // and the job may be silent for stallSeconds plus 0.12 s.
        const double cellSeconds = 0.010 * double((r->job.vectors + 31) / 32);
        if (!stopping && secondsSince(r->lastOutput) > run.stallSeconds + 3 * cellSeconds) {
            r->stalled = true;
            r->stoppedAt = Clock::now();
            kill(r->pid, SIGTERM);
        }
    }
}

TotalView Sweeper::total() const {
    TotalView t;
    t.jobs = run.jobsTotal;
    t.jobsDone = run.jobsDoneBefore + outcome.jobsDone;
    t.cells = run.cellsTotal;
    t.cellsDone = run.cellsDoneBefore + cellsDoneNow;
    Estimate e;
    for (const Job& job : pending) {
        e.chunksLeft += job.chunks();
    }
    for (const auto& r : running) {
        t.cellsDone += r->cellsDone;
        // Each cell done takes off the same rounded-up count: with 100 vectors, 5 cells remove 20
        // chunks. The result is held at 0 or above, as the vector count can change while the job
        // runs.
        e.chunksLeft += std::max(r->job.chunks() - r->cellsDone * ((r->job.vectors + 31) / 32), 0);
    }
    e.chunksMeasured = chunksMeasured;
    e.secondsMeasured = secondsMeasured;
    // No more jobs can run side by side than there are jobs: 4 allowed, 3 boards left, 1 job
    // pending and 1 running give 2. The lower bound of 1 keeps the value positive when no board or
    // job is left.
    e.parallel = std::max(
        1, std::min({run.parallel, outcome.boardsLeft, int(pending.size() + running.size())}));
    t.secondsLeft = secondsLeft(e);
    return t;
}

void Sweeper::redraw() {
    std::vector<RunningJobView> views;
    for (const auto& r : running) {
        views.push_back({r->job.name, r->cellsDone, r->job.cells, secondsSince(r->started)});
    }
    printer.show(views, total());
}

SweepOutcome Sweeper::go() {
    sigset_t waited;
    sigemptyset(&waited);
    for (int signal : {SIGINT, SIGTERM, SIGCHLD}) {
        sigaddset(&waited, signal);
    }
    // Non-blocking, so the read loop below ends when no signal is waiting.
    signalFd = signalfd(-1, &waited, SFD_CLOEXEC | SFD_NONBLOCK);
    // A second in the past, so the first round already draws.
    auto lastDraw = Clock::now() - std::chrono::seconds(1);
    for (;;) {
        // A job just started has not chosen its board yet, so mayStart then refuses and one round
        // starts at most one job.
        while (mayStart()) {
            Job next = pending.front();
            pending.pop_front();
            start(std::move(next));
        }
        // Jobs still running are always waited for here, even after a stop, so that finish() sees
        // their results.
        if (running.empty() &&
            (pending.empty() || stopping || outcome.boardsLeft == 0 || outcome.fatal)) {
            break;
        }
        // Entry 0 is the signalfd and entry i + 1 belongs to running[i], so running must not
        // change before the reads below are done.
        std::vector<pollfd> polled{{signalFd, POLLIN, 0}};
        for (const auto& r : running) {
            polled.push_back({r->terminal, POLLIN, 0});
        }
        int timeout = printer.kind() == ProgressPrinter::Mode::terminal ? redrawMilliseconds
                      : running.empty()                                 ? -1
                                                                        : watchMilliseconds;
        // The end of the pause raises no event, so the timeout is set to the length of the pause.
        if (!pending.empty() && Clock::now() < notBefore) {
            timeout = int(noBoardPause.count());
        }
        if (poll(polled.data(), polled.size(), timeout) < 0 && errno != EINTR) {
            break;
        }
        if (polled[0].revents != 0) {
            signalfd_siginfo info{};
            // SIGCHLD needs only to be read off here: it has woken poll, and reap() runs in every
            // round.
            while (read(signalFd, &info, sizeof info) == ssize_t(sizeof info)) {
                if (info.ssi_signo == SIGINT || info.ssi_signo == SIGTERM) {
                    stop(int(info.ssi_signo));
                }
            }
        }
        for (std::size_t i = 0; i < running.size(); ++i) {
            if (running[i]->terminal >= 0 && polled[i + 1].revents != 0) {
                readOutput(*running[i]);
            }
        }
        reap();
        // Erasing moves the next job to index i, so i advances only when the job stays.
        for (std::size_t i = 0; i < running.size();) {
            if (running[i]->exited) {
                finish(*running[i]);
                running.erase(running.begin() + std::ptrdiff_t(i));
            } else {
                ++i;
            }
        }
        watch();
        // Passes a fatal fault on to the other jobs once; without the test of stopping, the next
        // round would send them SIGKILL.
        if (outcome.fatal && !stopping) {
            stop(0);
        }
        if (Clock::now() - lastDraw >= std::chrono::milliseconds(redrawMilliseconds)) {
            redraw();
            lastDraw = Clock::now();
        }
    }
    printer.clear();
    close(signalFd);
    return outcome;
}

} // namespace

// Blocks the same three signals that go() reads through its signalfd; unblocked, SIGINT and
// SIGTERM would end the process at once. With SIGPIPE ignored, writing to a closed pipe returns an
// error instead of ending it.
void blockSweepSignals() {
    sigset_t waited;
    sigemptyset(&waited);
    for (int signal : {SIGINT, SIGTERM, SIGCHLD}) {
        sigaddset(&waited, signal);
    }
    sigprocmask(SIG_BLOCK, &waited, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

SweepOutcome runSweep(const SweepRun& run, const CampaignFolder& folder, const Journal& journal,
                      ProgressPrinter& printer) {
    return Sweeper(run, folder, journal, printer).go();
}
