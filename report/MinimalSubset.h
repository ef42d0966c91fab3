// The smallest vector subsets that keep every detection of the full set.
//
// A requirement is one detected defect: the subset must hold one of its detecting vectors.
// Where a defect's detection can depend on the vectors before (a stuck-open cell keeps the
// charge the vector before left; a bridge can latch), a detecting vector counts only together
// with the vectors just before it in the file (its window), so that the subset, run in file
// order, applies the same sequence; a window that reaches the first vector of the file follows
// power-up as the full run did.
#pragma once

#include <functional>
#include <vector>

struct CoverRequirement {
    std::vector<int> vectors; // the detecting vectors, ascending
    bool needsPredecessor = false;
    // Per detecting vector, how many vectors ending with it the subset must hold (1: the
    // vector alone). Empty: 2 for every vector where needsPredecessor, else 1.
    std::vector<int> windows;
};

// The window of the requirement's i-th detecting vector.
int windowOf(const CoverRequirement& requirement, size_t i);

// The first vector of that window (0 when it reaches back to the start of the file).
int windowStart(const CoverRequirement& requirement, size_t i);

struct CoverProblem {
    int vectorCount = 0;
    std::vector<CoverRequirement> requirements;
};

// True when `chosen` (vector numbers, any order) meets every requirement.
bool coversAll(const CoverProblem& problem, const std::vector<int>& chosen);

struct SubsetSolution {
    std::vector<int> vectors; // ascending
    bool proven = true;       // false: the solver's time ran out before it proved the minimum
};

// How long the exact step may take, and whom it tells how far it is.
struct ExactLimits {
    double seconds = 60; // the valve: past it the best subset found is given, not proven
    // Past this many candidate runs the programme gets the runs that meet most per vector,
    // and its answer is not proven smallest.
    size_t runLimit = 20000;
    // Called now and then while the solver works: seconds since it began, the best subset's
    // size so far (0: none yet) and the bound it is proven not to beat.
    std::function<void(double seconds, double best, double bound)> progress;
};

// A smallest subset, solved exactly as a 0-1 integer programme. Should the solver not finish
// within the limits, the best subset it found (or, lacking one, the greedy subset) is given as
// not proven. Throws ReportError when the solver fails.
SubsetSolution exactSubset(const CoverProblem& problem, const ExactLimits& limits = {});

// The greedy order: each step takes the vectors (a vector, or a detecting vector with the
// rest of its window) that meet the most requirements still open per vector added, until all
// are met. Lazy: each move's score is kept and only the best one is scored again before it is
// taken. Vectors in the order taken.
std::vector<int> greedyOrder(const CoverProblem& problem);
