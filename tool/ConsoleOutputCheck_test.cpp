#include "ConsoleOutputCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Outcome {
    int status;
    std::string errors; // what reached standard error
};

// Runs the check in a child whose standard output and error go where the case says, after
// `text` was printed on each; the errors that could be written are collected in a file.
Outcome checkInChild(const char* outputPath, const char* errorsPath, int status) {
    char collected[] = "/tmp/console-check-XXXXXX";
    const int collector = mkstemp(collected);
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(outputPath, O_WRONLY);
        const int err = errorsPath ? open(errorsPath, O_WRONLY) : collector;
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        std::printf("results\n");
        std::fprintf(stderr, "a warning\n");
        _exit(checkConsoleOutput(status) & 0xff);
    }
    int waited = 0;
    waitpid(pid, &waited, 0);
    std::string errors(4096, '\0');
    errors.resize(
        static_cast<size_t>(std::max<ssize_t>(pread(collector, errors.data(), 4096, 0), 0)));
    close(collector);
    unlink(collected);
    return {WIFEXITED(waited) ? WEXITSTATUS(waited) : -1, errors};
}

TEST(ConsoleOutputCheck, LostOutputFailsARunThatWouldSucceed) {
    const Outcome full = checkInChild("/dev/full", nullptr, 0);
    EXPECT_EQ(full.status, 255);
    EXPECT_EQ(full.errors, "a warning\nWrite error on standard output: No space left on device\n");

    const Outcome kept = checkInChild("/dev/full", nullptr, 14);
    EXPECT_EQ(kept.status, 14) << "a failed run keeps its status";

    const Outcome errorsLost = checkInChild("/dev/null", "/dev/full", 0);
    EXPECT_EQ(errorsLost.status, 255) << "lost errors fail the run too";

    const Outcome delivered = checkInChild("/dev/null", nullptr, 0);
    EXPECT_EQ(delivered.status, 0);
    EXPECT_EQ(delivered.errors, "a warning\n");
}

} // namespace
#endif
