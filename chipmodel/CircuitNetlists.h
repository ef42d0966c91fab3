// The gate lists of the chip's 18 circuits and their reference transistor netlists.
#pragma once

#include "GateBuilder.h"
#include "ModelParameters.h"
#include "Netlist.h"

#include <string>
#include <vector>

struct CircuitDesign {
    std::vector<std::string> inputs;  // net of input bit 0 (input A), bit 1, ...
    std::vector<std::string> outputs; // net of output Y0, Y1, ...
    std::vector<GateSpec> gates;
};

// Gate list of a circuit by its number (0 to 17). Throws std::out_of_range otherwise.
const CircuitDesign& circuitDesign(int circuit);

// The fault-free transistor netlist of a circuit.
Netlist referenceNetlist(int circuit, const ModelParameters& parameters);
