#include "ConsoleOutputCheck.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

int checkConsoleOutput(int status) {
    // In modes that print their results, output that was lost is a run that did not deliver.
    errno = 0;
    const bool outputFailed = std::fflush(stdout) != 0 || std::ferror(stdout);
    // An earlier failed flush leaves only the error flag, not its cause.
    const int outputError = errno != 0 ? errno : EIO;
    if (outputFailed)
        std::fprintf(stderr, "Write error on standard output: %s\n", std::strerror(outputError));
    const bool errorsFailed = std::fflush(stderr) != 0 || std::ferror(stderr);
    return (outputFailed || errorsFailed) && status == 0 ? -1 : status;
}
