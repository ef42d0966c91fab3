/*
 * Runs test jobs on several boards at once, with one forked worker process per board, so that a
 * hung or crashed board costs one worker and not the sweep. The sweep calls start to send an Order
 * over the worker's socket pair; the worker runs the job and answers with a Word after each cell
 * and one at the job's end. The sweep calls wait repeatedly to turn those words, lost workers and
 * signals into RunnerEvents. A closed socket is how either side learns that the other has gone.
 */
#include "BoardWorkers.h"

#include "CampaignFolder.h"
#include "Catalogue.h"
#include "DefectRun.h"
#include "Kerbit.h"
#include "Protocol.h"
#include "RunTest.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// What the sweep asks of a worker.
struct Order {
    // An index into the job list that the worker inherited at the fork. Both sides run the same
    // program image, so the structs can cross the socket as raw bytes.
    int32_t job;
    int32_t again; // run before in this campaign run: its console text is added to
};

// What a worker says.
struct Word {
    enum Kind : int32_t { cellDone, jobEnded };
    int32_t kind;
    int32_t job;
    int32_t status; // DefectRunStatus, for jobEnded
    double seconds;
    char reason[512];
};

void pauseForChunk() {
    std::this_thread::sleep_for(kChunkPause);
}

const ExchangeCalls workerCalls = {kerbitSetColumn, kerbitSetRow, kerbitSetInput, pauseForChunk,
                                   kerbitGetOutput};

void say(int socket, const Word& word) {
    // A send that a signal interrupted is repeated. Other errors are dropped: if the sweep has
    // gone, the worker's next recv finds out, and MSG_NOSIGNAL avoids a SIGPIPE.
    while (send(socket, &word, sizeof word, MSG_NOSIGNAL) < 0 && errno == EINTR) {
    }
}

Word jobEnd(int job, DefectRunStatus status, double seconds, const std::string& reason) {
    Word word{Word::jobEnded, job, int32_t(status), seconds, {}};
    // A reason longer than 511 characters is cut, leaving room for the terminating zero.
    std::snprintf(word.reason, sizeof word.reason, "%s", reason.c_str());
    return word;
}

// Standard output and error of the worker go to `fd` (a job's console text), or nowhere.
void consoleTo(int fd) {
    // Buffered text must leave before the descriptors are swapped, or it would land in the next
    // destination. The error flag is cleared at the end so that one job's failed write is not
    // blamed on the next.
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(fd, STDOUT_FILENO);
    dup2(fd, STDERR_FILENO);
    std::clearerr(stdout);
}

// One job on the worker's board; the console text is the job's log.
Word runJob(const WorkerBoard& board, const Job& job, const std::string& vectors, int index,
            bool again, int socket, int nowhere) {
    const auto started = std::chrono::steady_clock::now();
    auto seconds = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    };
    std::string error;
    const int log = openOwnFile(board.resultsFolder, job.name + ".log", !again, again, error,
                                job.name + ".log");
    if (log < 0) {
        return jobEnd(index, DefectRunStatus::failed, seconds(), error);
    }
    consoleTo(log);
    // Standard output and error now hold their own duplicates of the log, so this descriptor is no
    // longer needed.
    close(log);
    if (again) {
        std::printf("\n--- kerbitsweep: run again ---\n");
    }
    const bool bicm = job.method == Method::current;
    kerbitSetBicmState(board.entry.handle, circuitTable[job.circuit].block, bicm ? 1 : 0);
    const CellRun run = [&](int cell, std::span<const uint8_t> inputs, bool masking) {
        std::optional<ResultBytes> results =
            runTestWith(workerCalls, board.entry, job.circuit, cell, inputs, masking, bicm);
        // This word also serves as a sign of life: it resets the silence that watch measures.
        say(socket, Word{Word::cellDone, index, 0, seconds(), {}});
        return results;
    };
    DefectRunOutcome outcome =
        runDefectTesting(run, {job.circuit, defectMask(job.selection), vectors, job.name + ".tst"});
    // Without this flush, a write error on text still in the buffer would go unseen by ferror. The
    // check can turn a finished job into a failed one but leaves an earlier failure and its reason
    // as they are.
    std::fflush(stdout);
    std::fflush(stderr);
    if (std::ferror(stdout) && outcome.status == DefectRunStatus::done) {
        outcome = {DefectRunStatus::failed, "cannot write its console text " + job.name + ".log",
                   outcome.vectors};
    }
    consoleTo(nowhere);
    // The result goes into its place here, on the board's own time: on disk, with its folder,
    // before the sweep hears of it and writes its journal line.
    if (outcome.status == DefectRunStatus::done &&
        !moveFile(board.stagingFolder, job.name + ".tst", board.resultsFolder, job.name + ".tst",
                  error, job.name + ".tst")) {
        outcome = {DefectRunStatus::failed, error, outcome.vectors};
    }
    return jobEnd(index, outcome.status, seconds(), outcome.reason);
}

[[noreturn]] void workerMain(const WorkerBoard& board, const std::vector<Job>& jobs,
                             const std::vector<std::string>& vectorTextOf, int socket,
                             pid_t parent) {
    // Ctrl-C reaches the whole process group; the sweep decides what the workers do.
    sigset_t none;
    sigemptyset(&none);
    // The signal mask and the ignored signals are inherited over the fork, so they are set afresh
    // here. An empty mask with the default SIGTERM action lets a soft stopAll reach the worker.
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGPIPE, SIG_IGN);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // A sweep killed outright takes its workers with it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The pause between chunks is the board's pace: wake as close to its end as the system can.
    prctl(PR_SET_TIMERSLACK, 1UL);
    // If the sweep died between the fork and the prctl call, no death signal will come. A changed
    // parent process reveals that case.
    if (getppid() != parent) {
        _exit(0);
    }
    const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
    consoleTo(nowhere);
    // The write-back and its temporary files stay inside the staging folder.
    if (fchdir(board.stagingFolder) != 0) {
        _exit(1);
    }
    for (;;) {
        Order order{};
        // The socket type keeps message boundaries, so an order arrives whole. A closed peer gives
        // 0 bytes, which fails the size test below.
        const ssize_t n = recv(socket, &order, sizeof order, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n != ssize_t(sizeof order) || order.job < 0 || std::size_t(order.job) >= jobs.size()) {
            _exit(0); // the sweep has closed its side: the campaign is over
        }
        const Word word =
            runJob(board, jobs[std::size_t(order.job)], vectorTextOf[std::size_t(order.job)],
                   order.job, order.again != 0, socket, nowhere);
        say(socket, word);
        if (word.status == int32_t(DefectRunStatus::deviceFailed)) {
            // The final word has been sent by now. The sweep reads it first and finds the closed
            // socket after it, so the job ends as boardFailed and not as workerLost.
            _exit(0); // the board has gone
        }
    }
}

JobOutcome outcomeOf(int32_t status) {
    switch (DefectRunStatus(status)) {
    case DefectRunStatus::done:
        return JobOutcome::done;
    case DefectRunStatus::deviceFailed:
        return JobOutcome::boardFailed;
    case DefectRunStatus::vectorsRefused:
        return JobOutcome::vectorsRefused;
    case DefectRunStatus::failed:
        return JobOutcome::failed;
    }
    // Reached when the number from the socket matches no enumerator.
    return JobOutcome::failed;
}

} // namespace

// The sizes of workers and attempted are taken from the members boards and jobs, so those two must
// be declared earlier in the class. In a pool, attempted has one flag per job; otherwise it has
// one per job and board. Each worker sees the jobs and vector texts as they were at its fork, so
// later changes do not reach it.
BoardWorkers::BoardWorkers(std::vector<WorkerBoard> boards_, const std::vector<Job>& jobs_,
                           std::vector<std::string> vectorTextOf_, bool pool_, int stallSeconds_,
                           int signalFd_, int redrawMilliseconds_)
    : boards(std::move(boards_)), jobs(jobs_), vectorTextOf(std::move(vectorTextOf_)),
      workers(boards.size()), attempted(jobs.size() * (pool_ ? 1 : boards.size()), false),
      pool(pool_), stallSeconds(stallSeconds_), signalFd(signalFd_),
      redrawMilliseconds(redrawMilliseconds_) {
    for (std::size_t b = 0; b < boards.size(); ++b) {
        fork(int(b));
    }
}

BoardWorkers::~BoardWorkers() {
    for (Worker& worker : workers) {
        if (worker.socket >= 0) {
            close(worker.socket); // an idle worker ends when it hears nothing more
        }
        // A busy worker would notice the closed socket only after its job, so it is killed. The
        // waiting is done in a second loop, after all sockets are closed and all kills are sent,
        // so that the workers end side by side.
        if (worker.pid > 0 && worker.job) {
            kill(worker.pid, SIGKILL);
        }
    }
    for (Worker& worker : workers) {
        if (worker.pid > 0) {
            while (waitpid(worker.pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }
}

void BoardWorkers::fork(int board) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
        return; // the board's jobs end as lost
    }
    // Text left in the buffers would be copied into the child and printed twice.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t parent = getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        close(ends[0]);
        close(signalFd);
        // The child inherits the sweep's ends of the sockets to workers forked before it. Held
        // open here, they would keep those workers from seeing the sweep close its side.
        for (const Worker& other : workers) {
            if (other.socket >= 0) {
                close(other.socket);
            }
        }
        workerMain(boards[std::size_t(board)], jobs, vectorTextOf, ends[1], parent);
    }
    // The sweep must drop the worker's end, or the socket would never read as closed when the
    // worker dies.
    close(ends[1]);
    if (pid < 0) {
        close(ends[0]);
        return;
    }
    workers[std::size_t(board)].pid = pid;
    workers[std::size_t(board)].socket = ends[0];
}

void BoardWorkers::start(int board, int job) {
    Worker& worker = workers[std::size_t(board)];
    worker.job = job;
    worker.cells = 0;
    worker.stalled = false;
    worker.started = worker.lastWord = Clock::now();
    // Without a pool, each board has its own row of flags: with 10 jobs, job 3 on board 2 uses
    // flag 2 * 10 + 3 = 23. In a pool it uses flag 3 whichever board runs it.
    const std::size_t text = std::size_t(job) + (pool ? 0 : std::size_t(board) * jobs.size());
    const Order order{job, attempted[text] ? 1 : 0};
    attempted[text] = true;
    if (worker.socket < 0 || send(worker.socket, &order, sizeof order, MSG_NOSIGNAL) < 0) {
        // There is no event list to fill here, so the loss goes to pending, and the next wait
        // returns it at once without polling.
        lose(board, pending);
    }
}

double BoardWorkers::secondsRunning(int board) const {
    const Worker& worker = workers[std::size_t(board)];
    return worker.job ? std::chrono::duration<double>(Clock::now() - worker.started).count() : 0;
}

// The worker has gone: its job ends as lost, or as stalled when the watch stopped it.
void BoardWorkers::lose(int board, std::vector<RunnerEvent>& events) {
    // Closes the socket, then kills and reaps the process, and marks both as gone with -1. An idle
    // worker is lost without an event, since no job needs an outcome.
    Worker& worker = workers[std::size_t(board)];
    if (worker.socket >= 0) {
        close(worker.socket);
        worker.socket = -1;
    }
    if (worker.pid > 0) {
        kill(worker.pid, SIGKILL);
        while (waitpid(worker.pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        worker.pid = -1;
    }
    if (!worker.job) {
        return;
    }
    RunnerEvent event;
    event.board = board;
    event.job = *worker.job;
    event.seconds = std::chrono::duration<double>(Clock::now() - worker.started).count();
    if (worker.stalled) {
        event.outcome = JobOutcome::stalled;
        event.detail = "the board answered nothing for " +
                       std::to_string(int(
                           std::chrono::duration<double>(Clock::now() - worker.lastWord).count())) +
                       " s";
    } else {
        event.outcome = JobOutcome::workerLost;
        event.detail = "the board's worker ended unexpectedly";
    }
    worker.job.reset();
    events.push_back(event);
}

void BoardWorkers::hear(int board, std::vector<RunnerEvent>& events) {
    Worker& worker = workers[std::size_t(board)];
    // Reads until the socket is empty, so several words queued since the last poll become several
    // events in their order.
    for (;;) {
        Word word{};
        const ssize_t n = recv(worker.socket, &word, sizeof word, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        }
        // A length of 0 means the worker has closed its end. Words it sent before ending were read
        // in earlier rounds, so a finished job is not reported as lost.
        if (n != ssize_t(sizeof word)) {
            lose(board, events);
            return;
        }
        worker.lastWord = Clock::now();
        // A word about another job than the current one yields no event, though it has already
        // counted as a sign of life.
        if (!worker.job || word.job != *worker.job) {
            continue;
        }
        word.reason[sizeof word.reason - 1] = '\0';
        RunnerEvent event;
        event.board = board;
        event.job = word.job;
        event.seconds = word.seconds;
        if (word.kind == Word::cellDone) {
            ++worker.cells;
            event.kind = RunnerEvent::Kind::cellDone;
        } else {
            event.kind = RunnerEvent::Kind::jobEnded;
            event.outcome = outcomeOf(word.status);
            event.detail = word.reason;
            worker.job.reset();
        }
        events.push_back(event);
    }
}

// A job that says nothing for much longer than one cell takes waits on a hung board.
void BoardWorkers::watch() {
    const auto now = Clock::now();
    for (std::size_t b = 0; b < workers.size(); ++b) {
        Worker& worker = workers[b];
        if (!worker.job || worker.stalled || worker.pid <= 0) {
            continue;
        }
        const Job& job = jobs[std::size_t(*worker.job)];
        const double cellSeconds =
            std::chrono::duration<double>(kChunkPause).count() * job.chunksPerCell();
        const double silent = std::chrono::duration<double>(now - worker.lastWord).count();
        // The limit grows with the job's own pace: with stallSeconds 10 and cells of 2 seconds, a
        // worker may stay silent for 10 + 3 * 2 = 16 seconds.
        if (silent > stallSeconds + 3 * cellSeconds) {
            // Set before the kill, so that lose, called when the closed socket is read, reports
            // the job as stalled. It also keeps later rounds from killing the worker again.
            worker.stalled = true;
            kill(worker.pid, SIGKILL); // its socket then reads as closed
        }
    }
}

std::vector<RunnerEvent> BoardWorkers::wait() {
    std::vector<RunnerEvent> events;
    events.swap(pending);
    if (!events.empty()) {
        return events;
    }
    // Entry 0 is the signal descriptor and entry b + 1 belongs to worker b. A lost worker stays in
    // the list with socket -1, which poll ignores, so the positions still match.
    std::vector<pollfd> polled{{signalFd, POLLIN, 0}};
    for (const Worker& worker : workers) {
        polled.push_back({worker.socket, POLLIN, 0});
    }
    if (poll(polled.data(), polled.size(), redrawMilliseconds) < 0 && errno != EINTR) {
        return events;
    }
    if (polled[0].revents != 0) {
        signalfd_siginfo info{};
        // The loop ends when a read comes up short, so signalFd must be non-blocking or this would
        // hang once the queue is empty.
        while (read(signalFd, &info, sizeof info) == ssize_t(sizeof info)) {
            if (info.ssi_signo == SIGINT || info.ssi_signo == SIGTERM) {
                RunnerEvent event;
                event.kind = RunnerEvent::Kind::signal;
                event.signal = int(info.ssi_signo);
                events.push_back(event);
            }
        }
    }
    for (std::size_t b = 0; b < workers.size(); ++b) {
        if (workers[b].socket >= 0 && polled[b + 1].revents != 0) {
            hear(int(b), events);
        }
    }
    // Runs after the words are read, so that an answer which has just arrived counts before
    // silence is judged. The poll timeout brings control here even when no board speaks.
    watch();
    return events;
}

void BoardWorkers::stopAll(bool hard) {
    for (Worker& worker : workers) {
        // Idle workers are left running. The jobs stay marked as running here; their ends are
        // reported by later calls to wait.
        if (worker.job && worker.pid > 0) {
            kill(worker.pid, hard ? SIGKILL : SIGTERM);
        }
    }
}
