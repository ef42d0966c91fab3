// The merge of a lot: every finished result file of every chip, reduced as it is read to what
// the lot report needs. Memory grows with the chips (one line per chip and job), never with
// the vectors: each file's grid is dropped once it is counted.
#pragma once

#include "LotFolder.h"

#include <cstdint>
#include <vector>

// One defect by one method (and selection) over the lot.
struct LotDefect {
    int circuit = 0;
    int cell = 0;
    int method = 0;
    bool saf = false;
    uint32_t chips = 0;     // chips whose result file tests it
    uint32_t detecting = 0; // of those, the chips on which some vector detects it
};

// One chip's result of one job.
struct LotChipResult {
    std::size_t task = 0; // index into Lot::tasks
    std::size_t chip = 0; // index into LotTask::chips (and its campaign's chips)
    std::size_t job = 0;  // index into the task's campaign plan
    uint32_t tested = 0;
    uint32_t detected = 0;
};

struct LotTally {
    std::vector<LotDefect> defects;     // by circuit, selection, cell, method
    std::vector<LotChipResult> results; // by task, chip, then plan order
    std::size_t files = 0;
};

// Reads every result file the lot's journals record as done, on up to `threads` threads
// (0: as many as the machine has, at most 8). Throws ReportError naming the file for a
// recorded result that is missing, a link, or does not fit its job.
LotTally tallyLot(const Lot& lot, unsigned threads = 0);
