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

} // namespace
