// The cells whose answers depend on the board's timing: each cell walked through every ordered
// pair of input bytes at dwell times a decade either side of the model's, and compared step by
// step. A real board's settle time is known to a decade at best, so these cells' answers on a
// board may differ from the model's.
#pragma once

#include "ModelParameters.h"

#include <cstdint>
#include <vector>

struct DwellSensitivity {
    int circuit;
    int cell;
    int step;                     // the first step of the walk whose answers differ
    uint8_t input;                // its input byte
    std::vector<double> dwells;   // the dwell times tried, ascending
    std::vector<uint8_t> answers; // the cell's answer byte at that step at each of them
};

// The dwell times the sweep tries: dwell times 10^-1, 10^-0.5, 1, 10^0.5, 10, each at least
// twice the input edge.
std::vector<double> sweptDwells(const ModelParameters& parameters);

// Every cell of the circuit, its reference included, from power-up through the all-pairs
// sequence at each swept dwell time with BiCM on; one entry per cell whose answer byte at some
// step differs between them.
std::vector<DwellSensitivity> dwellSweep(int circuit, const ModelParameters& parameters);
