// Boards that differ: each board draws its own process parameters per cell, reproducibly from
// a seed, around the nominal parameters.
#pragma once

#include "ModelParameters.h"

#include <cstdint>

struct Variation {
    // Relative standard deviation of the drawn parameters (0.05 is 5 %); 0: every board is the
    // nominal chip.
    double sigma = 0;
    uint64_t seed = 0;

    bool operator==(const Variation&) const = default;
};

// The largest sigma: beyond it the drawn thresholds leave the range in which the cells switch.
inline constexpr double largestVariation = 0.5;

// The parameters of one cell of chip `chip` of the lot `variation.seed`: the threshold voltages
// normal around their nominal values with a standard deviation of sigma times their magnitude;
// the KPs, the bridge and the rail-short resistances log-normal, exp(sigma z) times their
// nominal values (z standard normal), so that they stay positive. Each draw depends only on the
// seed, the chip number, the cell and the parameter, never on the order in which cells are
// asked, nor on the board, task or machine that serves the chip. Each value is kept within its
// parameter's range. Without variation (sigma 0) the nominal parameters.
ModelParameters cellParameters(const ModelParameters& nominal, const Variation& variation,
                               uint64_t chip, int circuit, int cell);
