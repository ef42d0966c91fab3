/*
 * Checks a cell against its circuit's reference cell by running the same inputs through both and
 * comparing the answers bit by bit. Differences are only printed: the result is false when there
 * is no reference or a read failed, not when the cell differs.
 */
#include "Verify.h"

#include <cstdio>

#include "Catalogue.h"
#include "ConsoleLog.h"
#include "ResultText.h"
#include "RunTest.h"

bool verifyCell(const DeviceEntry& device, int circuit, int cell, bool bicm, PatternSet& set) {
    return verifyCellWith(deviceCellRun(device, circuit, bicm), circuit, cell, bicm, set);
}

bool verifyCellWith(const CellRun& run, int circuit, int cell, bool bicm, PatternSet& set) {
    const Circuit& chosen = circuitTable[circuit];
    logPrint(stdout, 0, "Verifying cell %s [%s]\n", chosen.name, cellLabel(circuit, cell));

    const std::vector<uint8_t> inputs = packInputs(set, circuit);
    const int reference = referenceCell(circuit);
    if (reference < 0) {
        logPrint(stderr, 0, "Circuit %d has no reference cell\n", circuit);
        return false;
    }
    const auto expected = run(reference, inputs, true);
    if (!expected)
        return false;
    const auto measured = run(cell, inputs, true);
    if (!measured)
        return false;

    for (size_t k = 0; k < inputs.size(); ++k) {
        // A set bit marks a disagreement. Without bicm, ref=01 and test=03 give 2, so two outputs
        // print "Fail" and then "OK".
        const unsigned differing = (*expected)[k] ^ (*measured)[k];
        logPrint(stdout, 1, "%s   ", bitsToText(inputs[k], chosen.inputCount).c_str());
        if (bicm) {
            logPrint(stdout, 1, "%s\t", differing & 1u ? "Fail" : "Pass");
        } else {
            // Output n is taken from bit n here, highest output first.
            for (int output = chosen.outputCount - 1; output >= 0; --output)
                logPrint(stdout, 1, "%s\t", differing & (1u << output) ? "Fail" : "OK  ");
        }
        logPrint(stdout, 0, "\t[ ref=%02o test=%02o ]", (*expected)[k], (*measured)[k]);
        logPrint(stdout, 1, "\n");
    }
    return true;
}
