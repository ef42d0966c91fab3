#include "RunSequence.h"

#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "Catalogue.h"
#include "ConsoleLog.h"
#include "Devices.h"
#include "FileReplace.h"
#include "Kerbit.h"
#include "ProcessExit.h"
#include "RunModes.h"
#include "RunSettings.h"
#include "TstError.h"
#include "TstReader.h"
#include "TstWriter.h"
#include "VectorFit.h"

namespace {

constexpr int runFailed = -1;

// Refuses, before any device is opened, a run that would name a cell the circuit lacks.
bool cellChoiceIsValid(const Circuit& chosen) {
    const int cell = runSettings.singleDefect;
    if (cell >= chosen.cellCount) {
        logPrint(stderr, 0, "'-single_defect #' : circuit %d (%s) has cells 0 to %d\n",
                 runSettings.circuitNumber, chosen.name, chosen.cellCount - 1);
        return false;
    }
    if (runSettings.given(optVerify) && cell < 0) {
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

Mode chooseMode() {
    if (runSettings.given(optTable) && runSettings.singleDefect != -1)
        return Mode::truthTable;
    if (runSettings.given(optVerify))
        return Mode::verify;
    if (!runSettings.given(optAllDefects) && !runSettings.given(optSafDefects))
        return Mode::none;
    return Mode::defectTesting;
}

int writeBack(PatternSet& set, const Circuit& chosen, const char* testFile) {
    const std::string path =
        runSettings.given(optTst) ? *runSettings.optionValues[optTst] : std::string(testFile);
    logPrint(stdout, 0, "Writing TST file: '%s'\n", path.c_str());
    layOutSet(set, chosen, chosen.inputCount + chosen.outputCount);
    if (writeTstFile(set, path) == -1) {
        logPrint(stdout, 0, "Error writing TST file.\n");
        return runFailed;
    }
    return 0;
}

// Steps 7 to 11: read, fit, run the chosen mode, write back. Returns the exit status.
int testFileRun(const DeviceEntry& device, PatternSet& set, const Circuit& chosen,
                const char* testFile) {
    const int circuit = runSettings.circuitNumber;
    const bool bicm = runSettings.given(optBicm);
    readTstFile(set, testFile, verbosityThreshold != 0);
    logPrint(stdout, 0, "%d vector(s) read\n", set.vectorCount);
    fitVectorsToCircuit(set, circuit);

    int status = 0;
    switch (chooseMode()) {
    case Mode::truthTable:
        status = printTruthTable(device, circuit, runSettings.singleDefect, bicm, set)
                     ? writeBack(set, chosen, testFile)
                     : runFailed;
        break;
    case Mode::verify:
        status = verifyCell(device, circuit, runSettings.singleDefect, bicm, set) ? 0 : runFailed;
        break;
    case Mode::none:
        break;
    case Mode::defectTesting:
        status = testDefects(device, circuit, runSettings.defectMask, bicm, set)
                     ? writeBack(set, chosen, testFile)
                     : runFailed;
        break;
    }
    return status;
}

} // namespace

int runSequence(char** argv, int testFileIndex) {
    // A file size limit must show as a failed write, not end the process half-way.
    ignoreFileSizeSignal();
    // handleOptions has refused a circuit number past the catalogue.
    const Circuit& chosen = circuitTable[runSettings.circuitNumber];
    if (!cellChoiceIsValid(chosen))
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
        runSettings.given(optDevice) ? runSettings.optionValues[optDevice]->c_str() : nullptr;
    const DeviceEntry* device = selectDevice(devices.get(), deviceName);
    if (device == nullptr) {
        logPrint(stdout, 0, "Kerbit device not found, recheck with '-devlist' option please\n");
        releaseDevices(devices);
        return runFailed;
    }
    kerbitSetBicmState(device->handle, chosen.block, runSettings.given(optBicm) ? 1 : 0);

    int status = 0;
    try {
        status = testFileRun(*device, *set, chosen, argv[testFileIndex]);
    } catch (const TstError& error) {
        // Reading errors and tables that cannot be had end the process with their own status.
        error.print();
        throw ProcessExit{error.status};
    }
    releaseDevices(devices);
    return status;
}
