// defects.csv and vectors.csv: one row per tested defect, one row per vector.
//
// Vectors are numbered from 1 in file order; a method whose file was not given leaves its
// columns empty. Values are plain; a field holding a comma, a quote or a line end is quoted.
#pragma once

#include "Report.h"

#include <string>

std::string defectsCsv(const Report& report);
std::string vectorsCsv(const Report& report);

// A CSV field, quoted when it must be.
std::string csvField(const std::string& text);
