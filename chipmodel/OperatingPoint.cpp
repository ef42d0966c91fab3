/*
 * Compares two solves from the cheap checks to the node voltages, giving up at the first mismatch.
 */
#include "OperatingPoint.h"

#include <cmath>

bool sameOperatingPoint(const DcResult& a, const std::vector<double>& va, const DcResult& b,
                        const std::vector<double>& vb, const std::vector<int>& compared,
                        const OperatingPointMatch& limits) {
    // The current allowance scales with a alone: at 1 mA it is 0.1 uA plus 1 uA with the default
    // limits.
    if (!a.converged || !b.converged || a.outputs != b.outputs ||
        std::fabs(a.supplyCurrent - b.supplyCurrent) >
            limits.current + limits.currentShare * std::fabs(a.supplyCurrent)) {
        return false;
    }
    for (int node : compared) {
        if (std::fabs(va[static_cast<size_t>(node)] - vb[static_cast<size_t>(node)]) >
            limits.volts) {
            return false;
        }
    }
    return true;
}
