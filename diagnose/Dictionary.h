// The fault dictionary: what every candidate defect, and the defect-free cell, would have
// shown in each observed run, simulated by the chip model's own cells over the same vectors
// in the same order, with each cell's state carried from vector to vector as on the board.
#pragma once

#include "Candidates.h"
#include "ModelParameters.h"
#include "Observations.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct DictionaryEntry {
    std::string name;                // the candidate's name; "none" for the defect-free cell
    uint8_t defectClass = 0;         // as the catalogue classes cells; 0 for the defect-free cell
    std::vector<int> catalogueCells; // the catalogue cells carrying this defect
};

struct Dictionary {
    int circuit = 0;
    std::vector<DictionaryEntry> entries; // entry 0 is the defect-free cell, then the candidates
    // predicted[e][r][v]: what entry e would have shown at vector v of run r, in the run's form.
    std::vector<std::vector<std::vector<uint8_t>>> predicted;
};

// The answer bytes (pass bit with BiCM on in bit 0, output Yk in bit 1 + k) of a cell with the
// named defect (null: none), powered up and then given `inputs` in turn.
std::vector<uint8_t> simulateCell(int circuit, const char* defect,
                                  const ModelParameters& parameters,
                                  std::span<const uint8_t> inputs);

// What a run's form records of an answer, given the defect-free cell's answer to the vector.
uint8_t observedForm(const ObservedRun& run, uint8_t answer, uint8_t defectFreeAnswer);

// The runs a board would give for catalogue cell `cell` of `circuit` over `inputs`, started
// afresh: its fault marks by voltage and by current, as the model predicts them. For checking
// the diagnosis against the catalogue (tests, the benchmark).
std::vector<ObservedRun> catalogueCellRuns(int circuit, int cell, const std::vector<uint8_t>& inputs);

// Every candidate over every run. Each run starts from power-up (a board started afresh), or,
// with `oneBoard`, the runs follow one another on one board powered throughout, in the order
// given. The candidates are simulated on `threads` threads (0: one per core, at most 8).
Dictionary buildDictionary(int circuit, const ModelParameters& parameters,
                           const std::vector<ObservedRun>& runs, bool oneBoard = false,
                           unsigned threads = 0);
