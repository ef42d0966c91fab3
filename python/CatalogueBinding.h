// The catalogue as Python sees it: circuits and cells by number.
#pragma once

#include "Binding.h"
#include "Catalogue.h"

// A circuit by its number; the catalogue record stays where it is.
struct CircuitRef {
    int index;
    const Circuit& record() const { return circuitTable[index]; }
};

// A cell by its circuit's number and its own.
struct CellRef {
    int circuit;
    int index;
    const Cell& record() const { return circuitTable[circuit].cells[index]; }
};

// A circuit given as a number or a Circuit; IndexError when it names none.
int circuitIndex(const py::object& circuit);

// A cell of `circuit` given as a number or a Cell; IndexError when the circuit has none such,
// ValueError for a Cell of another circuit.
int cellIndex(int circuit, const py::object& cell);
