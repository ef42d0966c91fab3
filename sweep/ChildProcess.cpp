#include "ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

// In the child, before exec: leave kerbitsweep's signal set-up behind, and die with it.
void prepareChild(pid_t parent) {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGCHLD}) {
        std::signal(signal, SIG_DFL);
    }
    // SIGTERM, not SIGKILL: kerbittest then still finishes or cleans up a write-back it has begun.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) {
        _exit(127); // the parent died before the line above took effect
    }
}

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

int shellStatus(int waitStatus) {
    if (WIFEXITED(waitStatus)) {
        return WEXITSTATUS(waitStatus);
    }
    if (WIFSIGNALED(waitStatus)) {
        return 128 + WTERMSIG(waitStatus);
    }
    return -1;
}

CapturedRun runCaptured(const std::vector<std::string>& argv) {
    CapturedRun run;
    int out[2], err[2];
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
    close(out[1]);
    close(err[1]);
    if (pid < 0) {
        close(out[0]);
        close(err[0]);
        return run;
    }
    bool outOpen = true, errOpen = true;
    while (outOpen || errOpen) {
        pollfd polled[2] = {{outOpen ? out[0] : -1, POLLIN, 0}, {errOpen ? err[0] : -1, POLLIN, 0}};
        if (poll(polled, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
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

TerminalChild startUnderTerminal(const std::vector<std::string>& argv, std::string& error) {
    TerminalChild child;
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        error = std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
        return child;
    }
    // The job's text exactly as written: no CR added to each line, nothing echoed.
    termios settings{};
    if (tcgetattr(slave, &settings) == 0) {
        settings.c_oflag &= ~tcflag_t(OPOST);
        settings.c_lflag &= ~tcflag_t(ECHO | ICANON);
        tcsetattr(slave, TCSANOW, &settings);
    }
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 200;
    ioctl(slave, TIOCSWINSZ, &size);
    fcntl(master, F_SETFD, FD_CLOEXEC);

    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        prepareChild(parent);
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, STDIN_FILENO);
        dup2(slave, STDOUT_FILENO);
        dup2(slave, STDERR_FILENO);
        if (slave > STDERR_FILENO) {
            close(slave);
        }
        execOrDie(argv);
    }
    close(slave);
    if (pid < 0) {
        error = std::string("cannot start a job: ") + std::strerror(errno);
        close(master);
        return child;
    }
    child.pid = pid;
    child.terminal = master;
    return child;
}
