// Starting kerbittest and kerbitreport: captured to the end, or under a pseudo-terminal.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

struct CapturedRun {
    int status = -1;    // exit status, 128 + N after signal N, -1 when it could not start
    std::string output; // standard output
    std::string errors; // standard error
};

// Runs argv[0] (a path) with its arguments to its end.
CapturedRun runCaptured(const std::vector<std::string>& argv);

struct TerminalChild {
    pid_t pid = -1;
    int terminal = -1; // the pseudo-terminal's master side: the child's output, line by line
};

// Starts argv[0] with standard input, output and error on a new pseudo-terminal, in a session
// of its own. It gets SIGTERM when kerbitsweep dies, by any signal. Returns pid -1 and the
// reason in `error` when it cannot start.
TerminalChild startUnderTerminal(const std::vector<std::string>& argv, std::string& error);

// The exit status as a shell shows it: the code, or 128 + N after signal N.
int shellStatus(int waitStatus);
