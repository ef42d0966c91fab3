#include "LinearSolve.h"

#include <cmath>
#include <utility>

namespace {

// Below this a pivot counts as zero: far under any conductance the cells stamp (the hold
// conductances are 1e-10 S), far over rounding noise of a column that is really empty.
constexpr double pivotFloor = 1e-300;

} // namespace

void solveDense(std::vector<double>& m, std::vector<double>& r, size_t n) {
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
