// The command line of kerbitsim.
#pragma once

#include "FaultPlan.h"
#include "ModelParameters.h"
#include "Variation.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct BoardSetting {
    int node = 0;
    bool busy = false;
    bool exclusive = true; // a node in use refuses further opens, as a real board's driver does
    FaultPlan faults;
};

enum class ModelKind { functional, netlist };

struct SimOptions {
    std::vector<BoardSetting> boards; // ascending node order, each node once
    std::string tracePath;            // empty: no trace
    ModelKind model = ModelKind::functional;
    std::string scriptPath; // empty: no script
    ModelParameters parameters;
    // The --param NAME=VALUE pairs as given, in order (the board identity lists them).
    std::vector<std::pair<std::string, std::string>> parametersGiven;
    Variation variation;         // sigma 0: every board is the nominal chip
    uint64_t firstChip = 0;      // the board at node N is chip firstChip + N of the lot
    std::string analogTracePath; // empty: no analog trace
    bool exclusive = true;
    std::string shimPath; // empty: beside the executable
    // Mystery boards (MysteryBoard.h): drawn from a seed, or one board read from a file.
    std::optional<uint64_t> mysterySeed;
    std::string mysteryKeyPath;                              // empty: no key written
    std::vector<std::pair<int, std::string>> mysteryExports; // board number, file
    std::string boardFilePath;                               // empty: no board file
    std::vector<std::string> command;
    bool help = false;
    bool version = false;
};

// Parses argv[1..]. On failure returns none with the reason in `error`.
std::optional<SimOptions> parseSimOptions(const std::vector<std::string>& arguments,
                                          ModelKind defaultModel, std::string& error);

// The number in its lot (the seed's) of the chip the board at `node` carries.
inline uint64_t chipNumber(const SimOptions& options, int node) {
    return options.firstChip + static_cast<uint64_t>(node);
}

// Why the mystery options cannot go together (or with the model chosen), or an empty text.
std::string mysteryOptionsProblem(const SimOptions& options);

// The text printed by --help.
std::string simUsage();
