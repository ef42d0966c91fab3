/*
 * Runs the reference cell first, then each selected cell on the same packed inputs, and marks
 * where the answers differ. The results go into the caller's PatternSet: a table with one row per
 * vector and one column per selected cell, and a summary with one mark per column. A false return
 * can leave the table allocated and partly filled, so its contents count only after true.
 */
#include "DefectTesting.h"

#include <cstdio>

#include "Catalogue.h"
#include "ConsoleLog.h"
#include "ResultText.h"
#include "RunTest.h"

bool testDefects(const DeviceEntry& device, int circuit, int defectMask, bool bicm,
                 PatternSet& set) {
    return testDefectsWith(deviceCellRun(device, circuit, bicm), circuit, defectMask, set);
}

bool testDefectsWith(const CellRun& run, int circuit, int defectMask, PatternSet& set) {
    const Circuit& chosen = circuitTable[circuit];
    logPrint(stdout, 0, "Performing defect testing of circuit %s : %s\n", chosen.name,
             chosen.description);

    const std::vector<uint8_t> inputs = packInputs(set, circuit);
    const int reference = referenceCell(circuit);
    if (reference < 0) {
        logPrint(stderr, 0, "Circuit %d has no reference cell\n", circuit);
        return false;
    }
    logPrint(stdout, 0, "Running reference test\n");
    const auto expected = run(reference, inputs, true);
    if (!expected)
        return false;
    logPrint(stdout, 0, "Reference done\n");

    // This count must agree with the isCellSelected test in the loop below, because column is not
    // checked against the table's width.
    const int columns = selectedCellCount(circuit, defectMask);
    set.faultTable = AllocCharTable(set.vectorCount, columns, '\0');
    set.faultSummary = allocFilled(columns, 'X');
    set.faultCount = columns;
    CharTable& table = *set.faultTable;
    std::string& summary = *set.faultSummary;

    int column = 0;
    for (int cell = 0; cell < chosen.cellCount; ++cell) {
        if (!isCellSelected(chosen.cells[cell], defectMask))
            continue;
        logPrint(stdout, 0, "Running defect testing for cell %d [%d]\n", cell, column);
        const auto measured = run(cell, inputs, true);
        if (!measured)
            return false;
        for (size_t k = 0; k < inputs.size(); ++k) {
            // X means the cell answered like the reference, 1 that this vector exposes the defect:
            // expected 2 and measured 3 gives 1.
            const char mark = (*measured)[k] == (*expected)[k] ? 'X' : '1';
            table[k][column] = mark;
            summary[column] = mergeFaultMark(summary[column], mark);
        }
        // Counts selected cells only: if cells 0, 2 and 5 are selected, they fill columns 0, 1 and
        // 2.
        ++column;
    }

    for (size_t k = 0; k < inputs.size(); ++k)
        setVectorTail(*set.vectors, k, chosen.inputCount,
                      bitsToText((*expected)[k], chosen.outputCount));
    return true;
}
