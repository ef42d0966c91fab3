/*
 * Takes a test text through reading, fitting, testing and writing back, and reports a failed step
 * as a status with a reason. One PatternSet carries the data: the reader fills it, the defect test
 * adds the fault results and the reference outputs, and the writer stores it.
 */
#include "DefectRun.h"

#include "Catalogue.h"
#include "ConsoleLog.h"
#include "DefectTesting.h"
#include "FileReplace.h"
#include "TstError.h"
#include "TstReader.h"
#include "TstWriter.h"
#include "VectorFit.h"

DefectRunOutcome runDefectTesting(const CellRun& run, const DefectRunRequest& request) {
    // The index is used unchecked, so the caller must pass a valid circuit.
    const Circuit& chosen = circuitTable[request.circuit];
    DefectRunOutcome outcome;
    PatternSet set = primedPatternSet(chosen.inputCount, chosen.outputCount);
    try {
        readTstText(set, request.vectorText, verbosityThreshold != 0);
    } catch (const TstError& error) {
        error.print();
        outcome.status = DefectRunStatus::vectorsRefused;
        outcome.reason = error.text;
        return outcome;
    }
    // Recorded as soon as the text is read, so the later failure returns can still report the
    // count.
    outcome.vectors = set.vectorCount;
    logPrint(stdout, 0, "%d vector(s) read\n", set.vectorCount);
    fitVectorsToCircuit(set, request.circuit);

    // As kerbittest: a target that cannot be written is refused before the work.
    std::string reason;
    if (checkReplaceable(request.resultPath, &reason) != 0) {
        logPrint(stdout, 0, "Error writing TST file.\n");
        logPrint(stdout, 0, "'%s': %s\n", request.resultPath.c_str(), reason.c_str());
        return {DefectRunStatus::failed, reason, outcome.vectors};
    }
    try {
        if (!testDefectsWith(run, request.circuit, request.defectMask, set)) {
            // testDefectsWith returns false both for a missing reference cell and for a failed
            // read; looking the cell up again tells the two apart.
            const bool hasReference = referenceCell(request.circuit) >= 0;
            return {hasReference ? DefectRunStatus::deviceFailed : DefectRunStatus::failed,
                    hasReference ? "a device read failed" : "the circuit has no reference cell",
                    outcome.vectors};
        }
    } catch (const TstError& error) {
        // Tables that cannot be allocated.
        error.print();
        return {DefectRunStatus::failed, error.text, outcome.vectors};
    }
    logPrint(stdout, 0, "Writing TST file: '%s'\n", request.resultPath.c_str());
    // The writer must see the circuit's own layout: with 5 inputs and 2 outputs the width becomes
    // 7, with no extra columns.
    set.inputCount = chosen.inputCount;
    set.extraCount = 0;
    set.outputCount = chosen.outputCount;
    set.width = chosen.inputCount + chosen.outputCount;
    if (writeTstFile(set, request.resultPath, &reason) == -1) {
        logPrint(stdout, 0, "Error writing TST file.\n");
        logPrint(stdout, 0, "'%s': %s\n", request.resultPath.c_str(), reason.c_str());
        return {DefectRunStatus::failed, reason, outcome.vectors};
    }
    return outcome;
}
