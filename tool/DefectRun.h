// One defect-testing run of a test text, as kerbittest runs a file with -all_defects or
// -saf_defects: read, fit to the circuit, test the cells, write the results back. For programs
// that drive boards in-process (kerbitsweep): the result file is byte for byte the one
// kerbittest writes for the same run, and the console text the same lines.
#pragma once

#include "RunTest.h"

#include <string>
#include <string_view>

struct DefectRunRequest {
    int circuit = 0;
    int defectMask = 7;
    std::string_view vectorText; // a TST text, as a file holds it
    std::string resultPath;      // where the results are written (kerbittest's -tst FILE)
};

enum class DefectRunStatus {
    done,
    deviceFailed,   // a device read failed; the run printed why
    vectorsRefused, // the text is no TST file the circuit can run (`reason` holds the error)
    failed,         // no reference cell, or the write-back failed (`reason` says why)
};

struct DefectRunOutcome {
    DefectRunStatus status = DefectRunStatus::done;
    std::string reason;
    int vectors = 0;
};

// Runs through `run` (made for voltage or current testing; the caller has set the board's
// current monitor for the circuit's block), printing what kerbittest prints on standard output.
DefectRunOutcome runDefectTesting(const CellRun& run, const DefectRunRequest& request);
