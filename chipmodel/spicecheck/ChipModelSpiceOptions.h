// The command line of chipmodel-spice: which cell, which vector sequence, which parameters.
#pragma once

#include "CommandLine.h"
#include "ModelParameters.h"
#include "SpiceDeck.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ChipModelSpiceOptions {
    ModelParameters parameters;
    TransientTiming timing;
    int circuit = 0;
    int cell = 0;
    std::vector<uint8_t> sequence; // input bytes, first vector first
    std::string output;            // empty: standard output
};

// The program's options, usage and examples, for the shared command-line helper.
ProgramSpec chipModelSpiceProgram(std::string_view version);

// What the parsed command line asks for. Throws UsageError (without the program's name).
ChipModelSpiceOptions readChipModelSpiceOptions(const CommandLine& line);

// A vector as a TST file writes it, one '0' or '1' per input, the circuit's first input first,
// as the input byte the board receives (the first input in the most significant used bit).
std::optional<uint8_t> vectorByte(const std::string& text, int inputCount);
