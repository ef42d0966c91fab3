// The dense linear solve of one node group's Newton step.
#pragma once

#include <cstddef>
#include <vector>

// Solves m x = r in place: on return r holds x and m is spent. m is n by n, row-major.
// Gaussian elimination with partial pivoting; an unknown whose column has no usable pivot (a
// node nothing in the system decides) is left at 0.
void solveDense(std::vector<double>& m, std::vector<double>& r, size_t n);
