/*
 * Shows the solver's progress as one line on standard error, rewritten in place through a leading
 * carriage return at most once per half second of solver time, until finish() ends it.
 */
#include "SolverProgress.h"

#include <cstdio>
#include <unistd.h>

std::function<void(double, double, double)> SolverProgress::callback() {
    if (!isatty(STDERR_FILENO))
        return {};
    // The returned function holds a pointer to this object, which must outlive its last call.
    return [this](double seconds, double best, double bound) {
        constexpr double quietStart = 2, interval = 0.5;
        if (seconds < quietStart || seconds - lastShown_ < interval)
            return;
        lastShown_ = seconds;
        shown_ = true;
        if (best > 0)
            std::fprintf(stderr,
                         "\rkerbitreport: exact subset search %.0f s: best %.0f vectors, "
                         "at least %.0f",
                         seconds, best, bound);
        else
            std::fprintf(stderr, "\rkerbitreport: exact subset search %.0f s: none yet", seconds);
        std::fflush(stderr);
    };
}

void SolverProgress::finish() {
    if (shown_)
        std::fputc('\n', stderr);
    shown_ = false;
}
