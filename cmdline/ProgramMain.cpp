/*
 * Wraps a program's body so that every way out of it becomes an exit status. The command line is
 * parsed first, then help, version or the body writes to standard output, which is flushed before
 * the status is returned. Exceptions are turned into a message on standard error, and a usage
 * error returns without that flush.
 */
#include "ProgramMain.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

void complain(const ProgramSpec& program, const std::string& message) {
    std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(program.name.size()), program.name.data(),
                 message.c_str());
}

// What was printed must have reached its file: a full disk or a closed pipe is a failure.
int flushedStatus(const ProgramSpec& program, int status) {
    if (std::fflush(stdout) != 0) {
        complain(program, std::string("cannot write standard output: ") + std::strerror(errno));
        // A failed write turns 0 into 1 but keeps a status that already tells of a failure, such
        // as 14.
        return status == 0 ? exitFailure : status;
    }
    return status;
}

} // namespace

int runProgram(const ProgramSpec& program, int argc, char** argv,
               const std::function<int(const CommandLine&)>& body) {
    try {
        // Skips the program's name; with argc 0 the range is empty instead of starting past its
        // end.
        const CommandLine line = parseCommandLine(
            program, std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
        if (line.help) {
            std::fputs(helpText(program).c_str(), stdout);
            return flushedStatus(program, 0);
        }
        if (line.version) {
            std::printf("%.*s %.*s\n", static_cast<int>(program.name.size()), program.name.data(),
                        static_cast<int>(program.version.size()), program.version.data());
            return flushedStatus(program, 0);
        }
        // The body finishes before flushedStatus is entered, so its output is covered by the
        // flush.
        return flushedStatus(program, body(line));
    } catch (const UsageError& error) {
        complain(program, error.what());
        std::fprintf(stderr, "Try '%.*s --help' for more information.\n",
                     static_cast<int>(program.name.size()), program.name.data());
        return exitUsage;
    } catch (const ProgramError& error) {
        complain(program, error.what());
        return flushedStatus(program, error.status);
    } catch (const std::exception& error) {
        complain(program, error.what());
        return flushedStatus(program, exitFailure);
    }
}
