// Starting kerbitreport and capturing what it prints.
#pragma once

#include <string>
#include <vector>

struct CapturedRun {
    int status = -1;    // exit status, 128 + N after signal N, -1 when it could not start
    int signal = 0;     // SIGINT or SIGTERM that came for the sweep meanwhile (passed on)
    std::string output; // standard output
    std::string errors; // standard error
};

// Runs argv[0] (a path) with its arguments to its end. SIGINT and SIGTERM that arrive through
// `signalFd` (a signalfd, -1 for none) are passed on to it.
CapturedRun runCaptured(const std::vector<std::string>& argv, int signalFd = -1);

// The exit status as a shell shows it: the code, or 128 + N after signal N.
int shellStatus(int waitStatus);
