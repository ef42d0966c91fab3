// Ranking the dictionary against what was observed: candidates that no applied vector tells
// apart form one equivalence class; classes consistent with every observation come first,
// then by the number of observations they disagree with.
#pragma once

#include "Dictionary.h"
#include "Observations.h"

#include <vector>

struct RankedClass {
    std::vector<int> entries; // dictionary entries, in dictionary order
    int disagreements = 0;    // observations (output verdicts, marks, output bits) it gets wrong
};

// The observations of one vector that a prediction gets wrong: each output bit or verdict.
int disagreementsAt(const ObservedRun& run, uint8_t predicted, uint8_t observed);

// The dictionary's entries grouped into equivalence classes under the runs' vectors and
// forms, best first (fewest disagreements; on a tie, the class of the earlier entry).
std::vector<RankedClass> rankClasses(const Dictionary& dictionary,
                                     const std::vector<ObservedRun>& runs);
