/*
 * Runs one child process and turns the signals the parent receives into reads of a descriptor.
 * watchSignals blocks the signals and opens the descriptor, start forks with the saved mask put
 * back in the child, and handleSignals drains the descriptor, relays signals and reaps the child.
 * They must be called in that order, since start relies on the mask saved by watchSignals, and
 * handleSignals on the descriptor and the child's pid.
 */
#include "CommandProcess.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const int forwardedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

sigset_t handledSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGCHLD);
    for (int signal : forwardedSignals) {
        sigaddset(&set, signal);
    }
    return set;
}

} // namespace

CommandProcess::~CommandProcess() {
    if (signalFd >= 0) {
        close(signalFd);
    }
}

bool CommandProcess::watchSignals(std::string& error) {
    // An ignored SIGCHLD, inherited from the caller, would reap COMMAND unseen.
    std::signal(SIGCHLD, SIG_DFL);
    const sigset_t set = handledSignals();
    if (sigprocmask(SIG_BLOCK, &set, &originalMask) != 0) {
        error = std::string("cannot block signals: ") + std::strerror(errno);
        return false;
    }
    signalFd = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    if (signalFd < 0) {
        error = std::string("cannot watch signals: ") + std::strerror(errno);
        return false;
    }
    return true;
}

bool CommandProcess::start(const std::vector<std::string>& command,
                           const std::vector<std::pair<std::string, std::string>>& environment,
                           std::string& error) {
    // The pointers borrow the strings of `command`, and execvp finds the end of the list by the
    // closing null.
    std::vector<char*> argv;
    for (const std::string& argument : command) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    child = fork();
    if (child < 0) {
        error = std::string("cannot start COMMAND: ") + std::strerror(errno);
        return false;
    }
    if (child == 0) {
        for (const auto& [name, value] : environment) {
            setenv(name.c_str(), value.c_str(), 1);
        }
        // A blocked mask survives exec, so without this COMMAND would start with SIGINT, SIGTERM
        // and the rest blocked.
        sigprocmask(SIG_SETMASK, &originalMask, nullptr);
        execvp(argv[0], argv.data());
        // Saved at once, because fprintf may change errno before the exit code is chosen.
        const int reason = errno;
        std::fprintf(stderr, "kerbitsim: cannot run '%s': %s\n", argv[0], std::strerror(reason));
        // _exit keeps the forked copy from running the parent's exit handlers or flushing its
        // stdio buffers a second time.
        _exit(reason == ENOENT ? 127 : 126);
    }
    // The boards write to sockets and maybe a pipe: a vanished reader is an error, not death.
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}

bool CommandProcess::handleSignals() {
    signalfd_siginfo info{};
    while (read(signalFd, &info, sizeof info) == sizeof info) {
        // A signal the terminal raised (Ctrl-C, hang-up) has reached COMMAND, which shares
        // kerbitsim's process group, already: passing it on would deliver it twice.
        if (int(info.ssi_signo) != SIGCHLD && info.ssi_code != SI_KERNEL) {
            kill(child, int(info.ssi_signo));
        }
    }
    int waitStatus = 0;
    // Pending SIGCHLDs merge into one, so waitpid, not the signal read, decides whether COMMAND
    // has ended. After that `ended` stops further waits on a pid already reaped.
    if (!ended && waitpid(child, &waitStatus, WNOHANG) == child) {
        ended = true;
        // An exit with 3 gives 3; death by SIGTERM (15) gives 143.
        status = WIFSIGNALED(waitStatus) ? 128 + WTERMSIG(waitStatus) : WEXITSTATUS(waitStatus);
    }
    return !ended;
}
