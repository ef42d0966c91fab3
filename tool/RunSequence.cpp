#include "RunSequence.h"

#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "Catalogue.h"
#include "ConsoleLog.h"
#include "DefectTesting.h"
#include "Devices.h"
#include "FileReplace.h"
#include "Kerbit.h"
#include "ProcessExit.h"
#include "RunSettings.h"
#include "TruthTable.h"
#include "TstError.h"
#include "TstReader.h"
#include "TstWriter.h"
#include "VectorFit.h"
#include "Verify.h"

namespace {

constexpr int runFailed = -1;

// Refuses, before any device is opened, a run that would name a cell the circuit lacks.
bool cellChoiceIsValid(const RunSettings& settings, const Circuit& chosen) {
    const int cell = settings.singleDefect;
    if (cell >= chosen.cellCount) {
        logPrint(stderr, 0, "'-single_defect #' : circuit %d (%s) has cells 0 to %d\n",
                 settings.circuitNumber, chosen.name, chosen.cellCount - 1);
        return false;
    }
    if (settings.given(optVerify) && cell < 0) {
        logPrint(stderr, 0, "'-verify' needs a cell: use it with '-single_defect #'\n");
        return false;
    }
    return true;
}

// The set's counts as the circuit has them. Before reading the width is -1, so that the file's
// first vector sets it; the write-back takes inputs then outputs.
void layOutSet(PatternSet& set, const Circuit& chosen, int width) {
    set.inputCount = chosen.inputCount;
    set.extraCount = 0;
    set.outputCount = chosen.outputCount;
    set.width = width;
}

enum class Mode { truthTable, verify, none, defectTesting };

Mode chooseMode(const RunSettings& settings) {
    if (settings.given(optTable) && settings.singleDefect != -1)
        return Mode::truthTable;
    if (settings.given(optVerify))
        return Mode::verify;
    if (!settings.given(optAllDefects) && !settings.given(optSafDefects))
        return Mode::none;
    return Mode::defectTesting;
}

// Where the results go: the -tst file, else the test file itself.
std::string writeBackPath(const RunSettings& settings, const char* testFile) {
    return settings.given(optTst) ? *settings.optionValues[optTst] : std::string(testFile);
}

// The message of a write-back that cannot be done, then the target and why.
int writeBackFailed(const std::string& path, const std::string& reason) {
    logPrint(stdout, 0, "Error writing TST file.\n");
    logPrint(stdout, 0, "'%s': %s\n", path.c_str(), reason.c_str());
    return runFailed;
}

bool writesBack(Mode mode) {
    return mode == Mode::truthTable || mode == Mode::defectTesting;
}

// A target that cannot be written is refused before the work whose results it would keep.
bool writeBackTargetIsUsable(const RunSettings& settings, const char* testFile) {
    const std::string path = writeBackPath(settings, testFile);
    std::string reason;
    if (checkReplaceable(path, &reason) == 0)
        return true;
    writeBackFailed(path, reason);
    return false;
}

int writeBack(const RunSettings& settings, PatternSet& set, const Circuit& chosen,
              const char* testFile) {
    const std::string path = writeBackPath(settings, testFile);
    logPrint(stdout, 0, "Writing TST file: '%s'\n", path.c_str());
    layOutSet(set, chosen, chosen.inputCount + chosen.outputCount);
    std::string reason;
    if (writeTstFile(set, path, &reason) == -1)
        return writeBackFailed(path, reason);
    return 0;
}

// Steps 7 to 11: read, fit, run the chosen mode, write back. Returns the exit status.
int testFileRun(const RunSettings& settings, const DeviceEntry& device, PatternSet& set,
                const Circuit& chosen, const char* testFile) {
    const int circuit = settings.circuitNumber;
    const bool bicm = settings.given(optBicm);
    readTstFile(set, testFile, verbosityThreshold != 0);
    logPrint(stdout, 0, "%d vector(s) read\n", set.vectorCount);
    fitVectorsToCircuit(set, circuit);

    const Mode mode = chooseMode(settings);
    if (writesBack(mode) && !writeBackTargetIsUsable(settings, testFile))
        return runFailed;
    int status = 0;
    switch (mode) {
    case Mode::truthTable:
        status = printTruthTable(device, circuit, settings.singleDefect, bicm, set)
                     ? writeBack(settings, set, chosen, testFile)
                     : runFailed;
        break;
    case Mode::verify:
        status = verifyCell(device, circuit, settings.singleDefect, bicm, set) ? 0 : runFailed;
        break;
    case Mode::none:
        break;
    case Mode::defectTesting:
        status = testDefects(device, circuit, settings.defectMask, bicm, set)
                     ? writeBack(settings, set, chosen, testFile)
                     : runFailed;
        break;
    }
    return status;
}

} // namespace

int runSequence(const RunSettings& settings, const char* testFile) {
    // handleOptions has refused a circuit number past the catalogue.
    const Circuit& chosen = circuitTable[settings.circuitNumber];
    if (!cellChoiceIsValid(settings, chosen))
        return runFailed;

    // The set lives until the process ends.
    static std::unique_ptr<PatternSet> set;
    set.reset(new (std::nothrow) PatternSet());
    if (!set) {
        logPrint(stdout, 0, "Error allocating TST data structure\n");
        return runFailed;
    }
    layOutSet(*set, chosen, -1);

    DeviceList devices = enumerateDevices();
    const char* deviceName =
        settings.given(optDevice) ? settings.optionValues[optDevice]->c_str() : nullptr;
    const DeviceEntry* device = selectDevice(devices.get(), deviceName);
    if (device == nullptr) {
        logPrint(stdout, 0, "Kerbit device not found, recheck with '-devlist' option please\n");
        releaseDevices(devices);
        return runFailed;
    }
    kerbitSetBicmState(device->handle, chosen.block, settings.given(optBicm) ? 1 : 0);

    int status = 0;
    try {
        status = testFileRun(settings, *device, *set, chosen, testFile);
    } catch (const TstError& error) {
        // Reading errors and tables that cannot be had end the process with their own status.
        error.print();
        throw ProcessExit{error.status};
    }
    releaseDevices(devices);
    return status;
}
