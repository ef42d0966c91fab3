// What exhaustive vectors reveal of a cell: the vectors it answers differently from its
// circuit's reference cell, by output values and by the pass bit.
#pragma once

#include "ModelParameters.h"

#include <vector>

struct CellCoverage {
    int circuit;
    int cell;
    int defectClass;
    bool byVoltage;           // some vector's outputs differ from the reference's
    bool byCurrent;           // some vector's pass bit differs from the reference's
    std::vector<int> vectors; // input bytes that differ by either, ascending
};

// Every defective cell of a circuit, each from power-up through the input bytes 0, 1, ...,
// 2^inputs - 1 in that order, with BiCM on.
std::vector<CellCoverage> circuitCoverage(int circuit, const ModelParameters& parameters);
