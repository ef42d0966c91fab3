// The virtual board's default chip model: every cell simulated as its CMOS netlist with its
// built-in defect.
#pragma once

#include "ChipModel.h"

#include <memory>

#include <string>

// Why the parameters cannot make a model (a resistance, vdd, the current threshold, a KP or a
// W/L not above 0, a negative LAMBDA), or an empty text when they can. Lets a program refuse
// bad options before it serves anything.
std::string modelParameterError(const ModelParameters& parameters);

// Throws std::invalid_argument with modelParameterError's text for parameters it refuses.
std::unique_ptr<ChipModel> makeNetlistModel(const ModelParameters& parameters);
