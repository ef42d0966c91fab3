// A status for every defect, in the manner of fault-simulation reports: detected, or why not,
// from the chip model's prediction for single vectors and for pairs.
#pragma once

#include "Detections.h"
#include "Prediction.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class DefectState {
    detected,     // a vector of the file detects it
    detectable,   // not detected, but a single vector of the circuit does (from power-up)
    needsPair,    // detected only after a given predecessor (the model's pairs)
    undetectable, // by this method under these parameters: no vector, no pair
};

// "detected", "detectable", "needs a two-vector test", "undetectable".
const char* stateText(DefectState state);
// The same as JSON and CSV take it: "detected", "detectable", "needs-pair", "undetectable".
const char* stateKey(DefectState state);

struct DefectStatus {
    DefectState state = DefectState::detected;
    std::string vector;      // detectable: a vector that detects it; needsPair: the second
    std::string predecessor; // needsPair: the vector that must come just before
};

// What the model says of one cell by one method: the first single vector (input byte) that
// detects it from power-up, else the first pair (predecessor, vector), else neither.
struct CellPrediction {
    std::optional<uint8_t> single;
    std::optional<std::pair<uint8_t, uint8_t>> pair;
};
CellPrediction predictCell(int circuit, int cell, Method method, const ChipSetup& setup);

// Per method given (absent otherwise), per tested defect. `detected` says per method and
// defect whether the file detects it; only the others are simulated.
std::array<std::optional<std::vector<DefectStatus>>, 2>
defectStatuses(const ReportInput& input, const ChipSetup& setup);
