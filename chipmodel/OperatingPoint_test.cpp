#include "OperatingPoint.h"

#include <gtest/gtest.h>

namespace {

// Two solves are the same operating point within 0.1 mV on every compared node and
// 0.1 uA + 0.1 % of the supply current, pinned here; the uncompared nodes may differ.
TEST(OperatingPoint, TwoSolvesMatchWithinThePinnedLimits) {
    struct Case {
        const char* what;
        double otherNode, otherCurrent;
        uint8_t otherOutputs;
        bool converged;
        bool same;
    };
    // The first solve: node 1 at 2.5 V, 1 mA, outputs 1.
    const Case cases[] = {
        {"identical", 2.5, 1e-3, 1, true, true},
        {"node 50 uV off", 2.50005, 1e-3, 1, true, true},
        {"node 200 uV off", 2.5002, 1e-3, 1, true, false},
        {"current 1 uA off", 2.5, 1.001e-3, 1, true, true},
        {"current 1.3 uA off", 2.5, 1.0013e-3, 1, true, false},
        {"other outputs", 2.5, 1e-3, 0, true, false},
        {"not converged", 2.5, 1e-3, 1, false, false},
    };
    const std::vector<int> compared = {1};
    for (const Case& c : cases) {
        DcResult a{1, 1e-3, true}, b{c.otherOutputs, c.otherCurrent, c.converged};
        std::vector<double> va = {0, 2.5, 4.0}, vb = {0, c.otherNode, 1.0};
        EXPECT_EQ(sameOperatingPoint(a, va, b, vb, compared), c.same) << c.what;
    }
    // Small currents: 0.1 uA absolute.
    DcResult small{0, 1e-9, true}, near{0, 0.9e-7, true}, far{0, 1.2e-7, true};
    std::vector<double> v = {0, 1, 1};
    EXPECT_TRUE(sameOperatingPoint(small, v, near, v, compared));
    EXPECT_FALSE(sameOperatingPoint(small, v, far, v, compared));
}

} // namespace
