/*
 * Carries out a parsed command line by looking up each of its actions in a table of handlers. Each
 * handler gets the whole command and returns an exit status; carryOut walks the actions in order
 * and keeps only the status of the last one, so a handler's failure ends nothing by itself.
 */
#include "ToolActions.h"

#include "AgModel.h"
#include "ConsoleLog.h"
#include "Devices.h"
#include "Listings.h"
#include "RunSequence.h"

#include <cstdio>

namespace {

constexpr int failed = -1;

// The model is a by-product: a file that cannot be opened costs a warning, not the run.
int writeAgModelFile(const CommandLine& command) {
    const RunSettings& settings = command.settings;
    // Dereferenced unchecked, so this action may be queued only when -agm came with a value.
    const std::string& path = *settings.optionValues[optAgm];
    std::FILE* stream = std::fopen(path.c_str(), "w");
    if (stream == nullptr) {
        logPrint(stdout, 0, "Warning: file %s could'nt be opened for writing!\n", path.c_str());
        return 0;
    }
    writeAgModel(stream, settings.circuitNumber, settings.defectMask);
    std::fclose(stream);
    return 0;
}

int listAllCircuits(const CommandLine&) {
    listCircuits();
    return 0;
}

int listCircuitDefects(const CommandLine& command) {
    listDefects(command.settings.circuitNumber, command.settings.defectMask);
    return 0;
}

int listAllDevices(const CommandLine&) {
    DeviceList devices = enumerateDevices();
    printDeviceList(devices.get());
    releaseDevices(devices);
    return 0;
}

int printRefusal(const CommandLine& command) {
    // The text goes in as an argument, so a percent sign in it is printed as it stands.
    logPrint(stderr, 0, "%s", command.refusal.c_str());
    return failed;
}

// Asked for when there is nothing to run, so the tool fails after it.
int printUsageText(const CommandLine& command) {
    if (!command.settings.given(optQuiet))
        printUsage(command.programName);
    return failed;
}

int runTestFile(const CommandLine& command) {
    return runSequence(command.settings, command.testFile);
}

} // namespace

// actionEntry indexes by the enumerator's value, so a row out of order would run another action's
// handler without a compile error.
const std::array<ActionEntry, toolActionCount> actionTable = {{
    {ToolAction::writeAgModel, "write the AG model", writeAgModelFile},
    {ToolAction::listCircuits, "list the circuits", listAllCircuits},
    {ToolAction::listDefects, "list the defects of a circuit", listCircuitDefects},
    {ToolAction::listDevices, "list the devices", listAllDevices},
    {ToolAction::refuse, "refuse the command line", printRefusal},
    {ToolAction::printUsage, "print the usage", printUsageText},
    {ToolAction::run, "run the test file", runTestFile},
}};

const ActionEntry& actionEntry(ToolAction action) {
    return actionTable[static_cast<std::size_t>(action)];
}

int carryOut(const CommandLine& command, bool withRun) {
    // Set before the first handler runs, so that -quiet drops the level 0 messages of all of them.
    if (command.settings.given(optQuiet))
        verbosityThreshold = 1;
    // Stays the result when there are no actions or the only one is a run left out.
    int status = failed;
    for (const ToolAction action : command.actions)
        if (withRun || action != ToolAction::run)
            status = actionEntry(action).carryOut(command);
    return status;
}
