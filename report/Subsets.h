// The minimal vector subsets of a report: for voltage, for current and for both together,
// each replayed on the chip model and extended until it keeps every detection there.
#pragma once

#include "Detections.h"
#include "MinimalSubset.h"
#include "Prediction.h"

#include <string>
#include <vector>

// A detection the subset loses when replayed, where even the 256 vectors of the file before its
// detecting vector (all of them, near the start of the file) do not give it on the model: the
// model departs from the file there.
struct UnconfirmedDetection {
    Method method;
    int defect; // index into ReportInput::cells
    int vector; // the detecting vector tried, from 0
};

struct VectorSubset {
    std::string methods;     // "voltage", "current" or "both"
    std::string fileName;    // the TST file written beside the report
    std::vector<int> exact;  // the subset written: vector indices, ascending
    bool proven = true;      // the last integer programme was solved to proven optimality
    std::vector<int> greedy; // vector indices, in the order the greedy pass took them
    // The replay on the chip model.
    int firstSize = 0;      // the first integer programme's subset, before any replay
    int extendedBy = 0;     // vectors added by extension to the subset written (0: none)
    int rounds = 0;         // integer programmes solved (1: the first held on replay)
    bool reminimised = false; // the subset written is an integer programme's answer
    bool confirmed = true;  // replayed, it keeps every detection the model reproduces
    std::vector<UnconfirmedDetection> unconfirmed;
    std::string setup; // chipSetupText of the replay
};

// Whether a defect of this class can be detected only with the help of the vector before:
// opens (a stuck-open transistor leaves its node floating, holding the last vector's charge)
// and bridges between signal nets (a bridge can close a loop and latch). A rail short ties
// its nets to the rail whatever came before.
bool dependsOnPredecessor(int defectClass);

// The requirements that keep every detection of the given methods' files.
CoverProblem coverProblem(const ReportInput& input, const std::vector<Method>& chosen);

struct SubsetSettings {
    ExactLimits limits;
    ChipSetup chip;
    bool replay = true; // false: the plain integer programme (tests of the programme alone)
};

// One subset per method given, and one for both when both are.
std::vector<VectorSubset> minimalSubsets(const ReportInput& input,
                                         const SubsetSettings& settings = {});
