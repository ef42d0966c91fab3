// kerbittest: tests one circuit of the Kerbit chip with the vectors of one TST file.
#include "ConsoleLog.h"
#include "Options.h"
#include "ProcessExit.h"
#include "ToolActions.h"

int main(int argc, char** argv) {
    verbosityThreshold = 0;
    try {
        const CommandLine command = handleOptions(argc, argv);
        return carryOut(command);
    } catch (const ProcessExit& exit) {
        return exit.status;
    }
}
