// The chip as the tool knows it: 18 circuits and their cells, constant data.
#pragma once

#include <cstdint>

// Defect class bits of a cell.
enum DefectClassBit : uint8_t {
    defectStuckAt = 1, // a net shorted to gnd or vdd
    defectShort = 2,   // nets joined by a short
    defectOpen = 4,    // a broken connection
};

// One implementation of a circuit on the chip. The column comes before the row.
struct Cell {
    uint8_t column;
    uint8_t row;
    const char* name; // null for the reference cell
    uint8_t defectClass;
};

// One design on the chip.
struct Circuit {
    const char* name; // null only in the end record
    const char* description;
    uint8_t block; // 0x00 or 0x80
    uint8_t inputCount;
    uint8_t outputCount;
    int32_t cellCount;
    const Cell* cells;
};

// The 18 circuits in catalogue order, followed by an end record whose name is null.
extern const Circuit circuitTable[];

// Number of records before the end record (18).
int circuitCount();

// True when `circuit` names a record of circuitTable (0 to circuitCount() - 1).
bool isValidCircuit(int circuit);

// A cell is selected when its class shares a bit with the mask; a reference cell never is.
inline bool isCellSelected(const Cell& cell, int defectMask) {
    return (cell.defectClass & defectMask) != 0;
}

// Cell number of the first cell of class 0, or -1 when the circuit has none or the number
// names no circuit.
int referenceCell(int circuit);

// Number of cells of the circuit that the mask selects; 0 when the number names no circuit.
int selectedCellCount(int circuit, int defectMask);

// Finds the cell at a chip address. False when no cell sits there.
bool findCellAt(uint8_t block, uint8_t column, uint8_t row, int* circuit, int* cell);
