// The command line of chipmodel-spice.
#pragma once

#include "ModelParameters.h"
#include "SpiceDeck.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct SpiceOptions {
    int circuit = 0;
    int cell = 0;
    std::vector<uint8_t> vectors; // input bytes, input A in bit 0
    ModelParameters parameters;
    TransientTiming timing;
    std::string outputPath; // empty: standard output
    bool help = false;
    bool version = false;
};

// Parses argv[1..]. On failure returns none with the reason in `error` (bad usage).
std::optional<SpiceOptions> parseSpiceOptions(const std::vector<std::string>& arguments,
                                              std::string& error);

// A vector as the circuit's input columns, first column first ("1011"), or a hexadecimal byte
// ("0x0b"); none when it is neither or does not fit the circuit's inputs.
std::optional<uint8_t> parseVector(const std::string& text, int inputCount);

// The text printed by --help.
std::string spiceUsage();
