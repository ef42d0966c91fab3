// The minimal vector subsets of a report: for voltage, for current and for both together.
#pragma once

#include "Detections.h"
#include "MinimalSubset.h"

#include <string>
#include <vector>

struct VectorSubset {
    std::string methods;     // "voltage", "current" or "both"
    std::string fileName;    // the TST file written beside the report
    std::vector<int> exact;  // vector indices, ascending
    bool proven = true;      // false: the solver ran out of time; `exact` is its best
    std::vector<int> greedy; // vector indices, in the order the greedy pass took them
};

// Whether a defect of this class can be detected only with the help of the vector before:
// opens (a stuck-open transistor leaves its node floating, holding the last vector's charge)
// and bridges between signal nets (a bridge can close a loop and latch). A rail short ties
// its nets to the rail whatever came before.
bool dependsOnPredecessor(int defectClass);

// The requirements that keep every detection of the given methods' files.
CoverProblem coverProblem(const ReportInput& input, const std::vector<Method>& chosen);

// One subset per method given, and one for both when both are.
std::vector<VectorSubset> minimalSubsets(const ReportInput& input);
