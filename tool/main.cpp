// kerbittest: tests one circuit of the Kerbit chip with the vectors of one TST file.
#include "ConsoleLog.h"
#include "ConsoleOutputCheck.h"
#include "FileReplace.h"
#include "Options.h"
#include "ProcessExit.h"
#include "ToolActions.h"

int main(int argc, char** argv) {
    // A file-size limit fails a write instead of ending the process: the AG model writes what
    // it can and the run goes on, the write-back reports it.
    ignoreFileSizeSignal();
    verbosityThreshold = 0;
    int status = 0;
    try {
        const CommandLine command = handleOptions(argc, argv);
        status = carryOut(command);
    } catch (const ProcessExit& exit) {
        status = exit.status;
    }
    return checkConsoleOutput(status);
}
