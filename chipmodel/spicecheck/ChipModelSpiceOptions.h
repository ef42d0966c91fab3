// The command line of chipmodel-spice: which cell, which vector sequence, which parameters.
#pragma once

#include "ModelParameters.h"
#include "SpiceDeck.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct ChipModelSpiceOptions {
    enum class Action { writeDeck, help, version };
    Action action = Action::writeDeck;
    ModelParameters parameters;
    TransientTiming timing;
    int circuit = 0;
    int cell = 0;
    std::vector<uint8_t> sequence; // input bytes, first vector first
    std::string output;            // empty: standard output
};

// Reads the arguments after the program name. On a mistake returns nothing and says why in
// `error` (one line, without the program's name).
std::optional<ChipModelSpiceOptions>
parseChipModelSpiceOptions(const std::vector<std::string>& arguments, std::string& error);

// A vector as a TST file writes it, one '0' or '1' per input, the circuit's first input first,
// as the input byte the board receives (the first input in the most significant used bit).
std::optional<uint8_t> vectorByte(const std::string& text, int inputCount);
