#include "LinearSolve.h"

#include <cmath>
#include <utility>

namespace {

// Below this a pivot counts as zero: far under any conductance the cells stamp (a node's
// capacitance over the longest time step is some 1e-10 S), far over rounding noise of a
// column that is really empty.
constexpr double pivotFloor = 1e-300;

// The elimination below written out for the groups most cells have (an input node; a gate's
// output and the node inside its stack): the same operations in the same order.
void solveOne(std::vector<double>& m, std::vector<double>& r) {
    r[0] = std::fabs(m[0]) < pivotFloor ? 0 : r[0] / m[0];
}

void solveTwo(std::vector<double>& m, std::vector<double>& r) {
    if (std::fabs(m[2]) > std::fabs(m[0])) {
        std::swap(m[0], m[2]);
        std::swap(m[1], m[3]);
        std::swap(r[0], r[1]);
    }
    if (!(std::fabs(m[0]) < pivotFloor)) {
        double factor = m[2] / m[0];
        if (factor != 0) {
            m[2] -= factor * m[0];
            m[3] -= factor * m[1];
            r[1] -= factor * r[0];
        }
    }
    r[1] = std::fabs(m[3]) < pivotFloor ? 0 : r[1] / m[3];
    double sum = r[0] - m[1] * r[1];
    r[0] = std::fabs(m[0]) < pivotFloor ? 0 : sum / m[0];
}

} // namespace

void solveDense(std::vector<double>& m, std::vector<double>& r, size_t n) {
    if (n == 1) {
        return solveOne(m, r);
    }
    if (n == 2) {
        return solveTwo(m, r);
    }
    for (size_t col = 0; col < n; ++col) {
        size_t pivot = col;
        for (size_t row = col + 1; row < n; ++row) {
            if (std::fabs(m[row * n + col]) > std::fabs(m[pivot * n + col])) {
                pivot = row;
            }
        }
        if (pivot != col) {
            for (size_t k = 0; k < n; ++k) {
                std::swap(m[col * n + k], m[pivot * n + k]);
            }
            std::swap(r[col], r[pivot]);
        }
        double diagonal = m[col * n + col];
        if (std::fabs(diagonal) < pivotFloor) {
            continue;
        }
        for (size_t row = col + 1; row < n; ++row) {
            double factor = m[row * n + col] / diagonal;
            if (factor == 0) {
                continue;
            }
            for (size_t k = col; k < n; ++k) {
                m[row * n + k] -= factor * m[col * n + k];
            }
            r[row] -= factor * r[col];
        }
    }
    for (size_t col = n; col-- > 0;) {
        double diagonal = m[col * n + col];
        double sum = r[col];
        for (size_t k = col + 1; k < n; ++k) {
            sum -= m[col * n + k] * r[k];
        }
        r[col] = std::fabs(diagonal) < pivotFloor ? 0 : sum / diagonal;
    }
}
