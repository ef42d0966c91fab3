// Expands one static CMOS gate, given by the series-parallel form of its nMOS network, into
// transistors: the pull-down as written, the pull-up as its dual.
#pragma once

#include "ModelParameters.h"
#include "Netlist.h"

#include <string>
#include <utility>
#include <vector>

struct GateSpec {
    std::string name;     // "G1"
    std::string pullDown; // over ports A, B, ...: "&" in series, "|" in parallel, "(" ")"
    std::vector<std::string> fanins; // net of port A, B, ...
    std::string output;
    // Names of junction nets inside the networks, by their default name ("G1.n1" is the
    // first junction of the nMOS network from the output down, "G1.p1" of the pMOS one).
    std::vector<std::pair<std::string, std::string>> junctionNames = {};
};

// Adds the gate's transistors and nets. In a series stack the first operand sits nearest the
// output. Throws std::invalid_argument for a malformed form or an unknown port.
void addGate(Netlist& netlist, const GateSpec& spec, const ModelParameters& parameters);
