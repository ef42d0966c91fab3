// Whether two solves of one input byte ended in the same operating point.
#pragma once

#include "CellEquations.h"

#include <vector>

struct OperatingPointMatch {
    double volts;   // every compared node within this
    double current; // supply currents within this plus `currentShare` of the first
    double currentShare;
};

// Newton stops within a few uV of a point, and the hold conductances to two different starts
// move it by a few uV and tens of nA at most; two operating points of a loop lie volts and
// milliamperes apart.
inline constexpr OperatingPointMatch sameOperatingPointLimits{1e-4, 1e-7, 1e-3};

// `compared` are the nodes that tell operating points apart (those on gates and outputs);
// both solves must have converged.
bool sameOperatingPoint(const DcResult& a, const std::vector<double>& va, const DcResult& b,
                        const std::vector<double>& vb, const std::vector<int>& compared,
                        const OperatingPointMatch& limits = sameOperatingPointLimits);
