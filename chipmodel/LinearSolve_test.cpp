#include "LinearSolve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct LinearCase {
    const char* what;
    std::vector<double> matrix;
    std::vector<double> rhs;
    std::vector<double> solution;
};

TEST(LinearSolve, SolvesSmallSystems) {
    const LinearCase cases[] = {
        {"one unknown", {4}, {2}, {0.5}},
        {"diagonal", {2, 0, 0, 5}, {4, 10}, {2, 2}},
        // A zero on the diagonal needs the row swap.
        {"pivoting", {0, 1, 1, 0}, {3, 7}, {7, 3}},
        // Conductances of a node chain: gnd - 1 S - a - 2 S - b - 3 S - (1 A in at b).
        {"node chain", {3, -2, -2, 5}, {0, 1}, {2.0 / 11, 3.0 / 11}},
        // Conductances nine decades apart, as an input driver beside a hold conductance.
        {"wide scale", {2e-2, -1e-11, -1e-11, 2e-11}, {1e-2 - 2.5e-12, 0}, {0.5, 0.25}},
        {"three unknowns", {2, 1, -1, -3, -1, 2, -2, 1, 2}, {8, -11, -3}, {2, 3, -1}},
    };
    for (const LinearCase& c : cases) {
        std::vector<double> m = c.matrix, r = c.rhs;
        solveDense(m, r, c.rhs.size());
        for (size_t i = 0; i < c.solution.size(); ++i) {
            EXPECT_NEAR(r[i], c.solution[i], 1e-12 * (1 + std::fabs(c.solution[i])))
                << c.what << " unknown " << i;
        }
    }
}

// A node with nothing on it (an empty row and column) stays at 0; the others are solved.
TEST(LinearSolve, AnUndecidedUnknownIsLeftAtZero) {
    std::vector<double> m = {2, 0, 0, 0}, r = {6, 5};
    solveDense(m, r, 2);
    EXPECT_DOUBLE_EQ(r[0], 3);
    EXPECT_EQ(r[1], 0);
}

// One and two unknowns take a written-out path: it must give the general elimination's
// figures to the bit. The general path solves the same system with a decoupled unknown added.
TEST(LinearSolve, SmallSystemsMatchTheGeneralEliminationExactly) {
    const std::vector<std::vector<double>> systems = {
        // matrix (2 by 2), then rhs
        {3, -2, -2, 5, 0, 1},
        {0, 1, 1, 0, 3, 7},                     // row swap
        {1e-11, 2e-2, 2e-2, -1e-11, 1e-2, 0.3}, // swap on magnitude
        {2e-2, -1e-11, -1e-11, 2e-11, 1e-2, 1e-13},
        {2, 0, 0, 0, 6, 5}, // an undecided unknown
        {0, 0, 0, 0, 1, 1}, // nothing decided
        {1.0 / 3, 2.0 / 7, 5.0 / 11, 13.0 / 17, 0.1, 0.7},
    };
    for (size_t c = 0; c < systems.size(); ++c) {
        const std::vector<double>& s = systems[c];
        std::vector<double> m(s.begin(), s.begin() + 4), r(s.begin() + 4, s.end());
        std::vector<double> wide = {s[0], s[1], 0, s[2], s[3], 0, 0, 0, 1}, wideR = {s[4], s[5], 2};
        solveDense(m, r, 2);
        solveDense(wide, wideR, 3);
        EXPECT_EQ(r[0], wideR[0]) << "system " << c;
        EXPECT_EQ(r[1], wideR[1]) << "system " << c;
        std::vector<double> one = {s[0]}, oneR = {s[4]};
        solveDense(one, oneR, 1);
        // n = 2 is itself written out: compare with the general path through n = 3.
        std::vector<double> oneWide3 = {s[0], 0, 0, 0, 1, 0, 0, 0, 1}, oneWide3R = {s[4], 1, 1};
        solveDense(oneWide3, oneWide3R, 3);
        EXPECT_EQ(oneR[0], oneWide3R[0]) << "system " << c;
    }
}

} // namespace
