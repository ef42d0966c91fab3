// What the chip model predicts for the vectors of a report: the replay of defect testing on a
// fresh virtual chip.
#pragma once

#include "Detections.h"
#include "ModelParameters.h"
#include "Variation.h"

#include <cstdint>
#include <string>
#include <vector>

// The chip a replay runs on: the model's parameters and, when chips vary, the board's draw.
struct ChipSetup {
    ModelParameters parameters;
    Variation variation;
    uint64_t node = 0; // the chip's number in its lot (chip= of kerbitsim): its draw
};

// The setup as a page names it: the parameters that differ from the defaults ("defaults"
// when none does), and the chip's draw when it varies.
std::string chipSetupText(const ChipSetup& setup);

// The input bytes the tool sends for vectors given as their input columns (the first column
// is the most significant bit).
std::vector<uint8_t> packedInputs(const std::vector<std::string>& inputs);

// Replays the run as defect testing makes it on a board just powered up: the reference cell
// first, then each tested cell, every cell given all vectors in file order with the block's
// current monitor on for `method` current. The tool sends them in chunks of kVectorsPerChunk;
// the board's model answers them vector by vector, each cell from the state its previous
// vector left, so the chunks change nothing here. A vector detects a defect where the cell's
// answer, masked to the method's quantity, differs from the reference cell's. Throws
// ReportError (status 2) when the setup makes no model.
DetectionGrid predictDetections(int circuit, const std::vector<int>& cells,
                                const std::vector<uint8_t>& inputs, Method method,
                                const ChipSetup& setup);
DetectionGrid predictDetections(int circuit, const std::vector<int>& cells,
                                const std::vector<std::string>& inputs, Method method,
                                const ChipSetup& setup);

// The masked answers of one cell of a fresh chip to `inputs`, as predictDetections compares them.
std::vector<uint8_t> replayCell(int circuit, int cell, const std::vector<uint8_t>& inputs,
                                Method method, const ChipSetup& setup);

// Whether the cell, replayed alone on a fresh chip, answers some vector differently from the
// reference cell replayed the same way.
bool replayDetects(int circuit, int cell, const std::vector<uint8_t>& inputs, Method method,
                   const ChipSetup& setup);
