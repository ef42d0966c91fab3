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

// Defects detected over the vectors applied in file order: one curve per method, one for either.
std::string coverageCurves(const Report& report);

// Both blocks' cell grids at the catalogue's addresses, this circuit's cells coloured by status.
std::string chipMap(const Report& report);
