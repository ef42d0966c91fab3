// The virtual board's default chip model: every cell simulated as its CMOS netlist with its
// built-in defect.
#pragma once

#include "ChipModel.h"

#include <memory>

// Throws std::invalid_argument when a parameter is out of its physical range (a resistance,
// vdd, a threshold or a transconductance not above 0).
std::unique_ptr<ChipModel> makeNetlistModel(const ModelParameters& parameters);
