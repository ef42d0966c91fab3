/*
 * Prints the circuit table and the selected defects of one circuit. Headings go out at level 0 and
 * rows at level 1, so a threshold of 1 leaves just the rows.
 */
#include "Listings.h"

#include "Catalogue.h"
#include "ConsoleLog.h"
#include "ProcessExit.h"

#include <cstdio>

void requireKnownCircuit(int circuit) {
    if (isValidCircuit(circuit))
        return;
    logPrint(stderr, 0, "Bad circuit index\n");
    // Throwing means that callers can index circuitTable right after the check.
    throw ProcessExit{-1};
}

void listCircuits() {
    logPrint(stdout, 0, "Available circuits:\n");
    logPrint(stdout, 0, "Index\tName\tDescription\n\n");
    for (int index = 0; circuitTable[index].name != nullptr; ++index)
        logPrint(stdout, 1, "%2d %-7s %-7s\n", index, circuitTable[index].name,
                 circuitTable[index].description);
}

void listDefects(int circuit, int defectMask) {
    requireKnownCircuit(circuit);
    logPrint(stdout, 0, "Implemented defects:\n");
    logPrint(stdout, 0, "Index\tName\n\n");
    const Circuit& record = circuitTable[circuit];
    // Prints the position in the full cell list, so a mask leaves gaps: selected cells 0 and 3
    // keep those numbers.
    for (int cell = 0; cell < record.cellCount; ++cell)
        if (isCellSelected(record.cells[cell], defectMask))
            logPrint(stdout, 1, "%2d\t%s\n", cell, record.cells[cell].name);
}
