/*
 * Runs a program to its end while collecting its standard output and standard error through two
 * pipes. One poll loop serves both pipes and the caller's signalfd, so a program that fills one
 * pipe cannot block while the other is being read, and a signal is passed on while the program
 * still runs. The loop ends when both pipes are closed; then the child is reaped and its wait
 * status turned into a shell-style number.
 */
#include "ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// In the child, before exec: leave kerbitsweep's signal set-up behind, and die with it.
void prepareChild(pid_t parent) {
    // A blocked signal mask survives exec. Without this reset the program would not react to the
    // signals that the parent passes on.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // Ignored signals stay ignored across exec too, so they are set back to their defaults here.
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGCHLD}) {
        std::signal(signal, SIG_DFL);
    }
    // SIGTERM, not SIGKILL: the program then still finishes or cleans up a write it has begun.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) {
        _exit(127); // the parent died before the line above took effect
    }
}

// execv does not search PATH, so argv[0] must be a path. If it fails, the message goes into the
// captured standard error and the status is 127.
[[noreturn]] void execOrDie(const std::vector<std::string>& argv) {
    std::vector<char*> words;
    for (const std::string& word : argv) {
        words.push_back(const_cast<char*>(word.c_str()));
    }
    words.push_back(nullptr);
    execv(words[0], words.data());
    const std::string message =
        "kerbitsweep: cannot run " + argv[0] + ": " + std::strerror(errno) + "\n";
    (void)!write(STDERR_FILENO, message.data(), message.size());
    _exit(127);
}

// Reads at most one buffer for each call; poll reports the rest again. End of file or a real error
// closes the stream, an interrupted read does not.
void readAvailable(int fd, std::string& into, bool& open) {
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
        into.append(buffer, std::size_t(n));
    } else if (n == 0 || errno != EINTR) {
        open = false;
    }
}

} // namespace

// A program that exits with 3 gives 3; one ended by SIGINT, signal 2, gives 130.
int shellStatus(int waitStatus) {
    if (WIFEXITED(waitStatus)) {
        return WEXITSTATUS(waitStatus);
    }
    if (WIFSIGNALED(waitStatus)) {
        return 128 + WTERMSIG(waitStatus);
    }
    return -1;
}

CapturedRun runCaptured(const std::vector<std::string>& argv, int signalFd) {
    CapturedRun run;
    int out[2], err[2];
    // Close-on-exec drops the pipe ends in the program, while the dup2 copies on descriptors 1 and
    // 2 do not inherit the flag and stay open.
    if (pipe2(out, O_CLOEXEC) != 0) {
        return run;
    }
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        return run;
    }
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        prepareChild(parent);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        const int nothing = open("/dev/null", O_RDONLY);
        if (nothing >= 0) {
            dup2(nothing, STDIN_FILENO);
        }
        execOrDie(argv);
    }
    // The parent must give up its write ends, or the reads would never see end of file.
    close(out[1]);
    close(err[1]);
    if (pid < 0) {
        close(out[0]);
        close(err[0]);
        return run;
    }
    bool outOpen = true, errOpen = true;
    while (outOpen || errOpen) {
        // poll skips an entry whose descriptor is negative, which covers closed streams and a
        // missing signalfd.
        pollfd polled[3] = {{outOpen ? out[0] : -1, POLLIN, 0},
                            {errOpen ? err[0] : -1, POLLIN, 0},
                            {signalFd, POLLIN, 0}};
        if (poll(polled, 3, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if (polled[2].revents != 0) {
            signalfd_siginfo info{};
            // Drains all queued signals and ends at the first read that brings no full record, so
            // signalFd has to be non-blocking.
            while (read(signalFd, &info, sizeof info) == ssize_t(sizeof info)) {
                if (info.ssi_signo == SIGINT || info.ssi_signo == SIGTERM) {
                    // The first signal is the one reported, though later ones are passed on too.
                    run.signal = run.signal != 0 ? run.signal : int(info.ssi_signo);
                    kill(pid, int(info.ssi_signo));
                }
            }
        }
        // Any event counts, not just POLLIN: a hang-up has to lead to the read that finds the end
        // of the stream.
        if (polled[0].revents != 0) {
            readAvailable(out[0], run.output, outOpen);
        }
        if (polled[1].revents != 0) {
            readAvailable(err[0], run.errors, errOpen);
        }
    }
    close(out[0]);
    close(err[0]);
    int waitStatus = 0;
    while (waitpid(pid, &waitStatus, 0) < 0 && errno == EINTR) {
    }
    run.status = shellStatus(waitStatus);
    return run;
}
