// The pictures of the page, each one <svg> element with its axes labelled and a legend.
#pragma once

#include "Report.h"

#include <string>

// Per defect class, the share of its defects caught by voltage only, current only, both and
// neither, as stacked bars.
std::string classBars(const Report& report);

// Vectors by defects; each mark shows which methods detect the defect with that vector (or,
// past matrixColumnLimit vectors, with any vector of a group of consecutive vectors).
std::string detectionMatrix(const Report& report);

// Vectors in the detection matrix's group (1 when the vectors are shown one by one).
int matrixGroupSize(int vectorCount);

// Past this many vectors the coverage curves' vector axis is logarithmic, so that the first
// vectors, where most detections happen, are not squeezed into a few pixels.
inline constexpr int coverageLinearLimit = 200;

// The share of the defects tested (in percent) detected over the vectors applied in file
// order: one curve per method, one for either.
std::string coverageCurves(const Report& report);

// Where vector count v sits along the coverage curves' axis, 0 to 1: linear up to
// coverageLinearLimit vectors, else log10 of v from 1 to the vector count.
double coverageAxisPosition(double v, int vectorCount);

// Both blocks' cell grids at the catalogue's addresses, this circuit's cells coloured by status.
std::string chipMap(const Report& report);
