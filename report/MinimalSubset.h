// The smallest vector subsets that keep every detection of the full set.
//
// A requirement is one detected defect: the subset must hold one of its detecting vectors.
// Where a defect's detection can depend on the vector before (a stuck-open cell keeps the
// charge the vector before left; a bridge can latch), a detecting vector counts only
// together with its predecessor in the file, so that the subset, run in file order, applies
// the same pair; the first vector of the file follows power-up and counts alone.
#pragma once

#include <vector>

struct CoverRequirement {
    std::vector<int> vectors; // the detecting vectors, ascending
    bool needsPredecessor = false;
};

struct CoverProblem {
    int vectorCount = 0;
    std::vector<CoverRequirement> requirements;
};

// True when `chosen` (ascending vector numbers) meets every requirement.
bool coversAll(const CoverProblem& problem, const std::vector<int>& chosen);

struct SubsetSolution {
    std::vector<int> vectors; // ascending
    bool proven = true;       // false: the solver's time ran out before it proved the minimum
};

// A smallest subset, solved exactly as a 0-1 integer programme. Should the solver not finish
// within `secondsAllowed`, the best subset it found (or, lacking one, the greedy subset) is
// given as not proven. Throws ReportError when the solver fails.
SubsetSolution exactSubset(const CoverProblem& problem, double secondsAllowed = 60);

// The greedy order: each step takes the vector (with its predecessor where needed) that meets
// the most requirements still open per vector added, until all are met. Vectors in the order
// taken.
std::vector<int> greedyOrder(const CoverProblem& problem);
