// kerbittest: tests one circuit of the Kerbit chip with the vectors of one TST file.
#include "ConsoleLog.h"
#include "ConsoleOutputCheck.h"
#include "FileReplace.h"
#include "Options.h"
#include "ProcessExit.h"
#include "RunSequence.h"

namespace {

int runTool(int argc, char** argv) {
    // An empty argument vector is possible under execve; it counts as no arguments.
    const char* programName = argc > 0 && argv[0] != nullptr ? argv[0] : "kerbittest";
    if (argc < 2) {
        printUsage(programName);
        return -1;
    }
    const int testFile = handleOptions(argc, argv);
    if (testFile == -1 || testFile == argc) {
        printUsage(programName);
        return -1;
    }
    return runSequence(argv, testFile);
}

} // namespace

int main(int argc, char** argv) {
    // A file-size limit fails a write instead of ending the process: the AG model writes what
    // it can and the run goes on, the write-back reports it.
    ignoreFileSizeSignal();
    verbosityThreshold = 0;
    int status = 0;
    try {
        status = runTool(argc, argv);
    } catch (const ProcessExit& exit) {
        status = exit.status;
    }
    return checkConsoleOutput(status);
}
