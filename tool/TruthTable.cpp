/*
 * Prints one cell's measured answers, one line per vector, and marks the outputs that differ from
 * the reference cell. All cells are read before the header is printed, so a failed read leaves no
 * partial table. The loop also writes the measured outputs back into the set's vectors.
 */
#include "TruthTable.h"

#include <cstdio>
#include <string>

#include "Catalogue.h"
#include "ConsoleLog.h"
#include "ResultText.h"
#include "RunTest.h"
#include "VectorFit.h"

namespace {

void printHeader(const Circuit& chosen, bool bicm) {
    std::string letters;
    // Highest input first, to match the columns below: three inputs give "CBA".
    for (int input = chosen.inputCount - 1; input >= 0; --input)
        letters += static_cast<char>('A' + input);
    logPrint(stdout, 1, "%s ", letters.c_str());
    logPrint(stdout, 0, " In  ");
    for (int output = chosen.outputCount - 1; output >= 0; --output)
        logPrint(stdout, 1, "Y%d  ", output);
    logPrint(stdout, 1, "%s", bicm ? "BICM" : "     ");
    logPrint(stdout, 0, "\t  Chip status");
    logPrint(stdout, 1, "\n");
}

} // namespace

bool printTruthTable(const DeviceEntry& device, int circuit, int cell, bool bicm, PatternSet& set) {
    return printTruthTableWith(deviceCellRun(device, circuit, bicm), circuit, cell, bicm, set);
}

bool printTruthTableWith(const CellRun& run, int circuit, int cell, bool bicm, PatternSet& set) {
    const Circuit& chosen = circuitTable[circuit];
    logPrint(stdout, 0, "Printing truth table for %s [%s] cell (inps: %d, outs: %d)\n", chosen.name,
             cellLabel(circuit, cell), chosen.inputCount, chosen.outputCount);

    const std::vector<uint8_t> inputs = packInputs(set, circuit);
    const auto measured = run(cell, inputs, false);
    if (!measured)
        return false;
    const int reference = referenceCell(circuit);
    std::optional<ResultBytes> expected;
    // Left empty when there is no reference or the cell is the reference itself; no output is then
    // starred.
    if (reference >= 0 && cell != reference) {
        expected = run(reference, inputs, false);
        if (!expected)
            return false;
    }

    printHeader(chosen, bicm);
    const size_t fieldStart = circuitInputStart(set, circuit);
    for (size_t k = 0; k < inputs.size(); ++k) {
        const uint8_t raw = (*measured)[k];
        logPrint(stdout, 1, "%s ",
                 vectorField(rowText(set.vectors->at(k)), fieldStart, chosen.inputCount).c_str());
        logPrint(stdout, 0, "[%02o] ", inputs[k]);
        for (int output = chosen.outputCount - 1; output >= 0; --output) {
            // Bit 0 holds the monitor's verdict, so output n sits at bit n + 1. With two outputs,
            // a raw 05 prints Y1 as 1, Y0 as 0 and, with bicm, Pass.
            const unsigned bit = 1u << (output + 1);
            const bool differs = expected && (((*expected)[k] ^ raw) & bit) != 0;
            logPrint(stdout, 1, "%s%s  ", raw & bit ? "1" : "0", differs ? "*" : " ");
        }
        if (bicm)
            logPrint(stdout, 1, "%s", raw & 1u ? "Pass" : "Fail");
        else
            logPrint(stdout, 1, "  ");
        // The shift drops the verdict bit: raw 05 becomes 2, stored Y0 first as "01".
        setVectorTail(*set.vectors, k, chosen.inputCount,
                      bitsToTextLsbFirst(raw >> 1, chosen.outputCount));
        printChipStatus(raw);
        logPrint(stdout, 1, "\n");
    }
    return true;
}
