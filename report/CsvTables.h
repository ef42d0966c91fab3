// defects.csv and vectors.csv: one row per tested defect, one row per vector.
//
// Vectors are numbered from 1 in file order; a method whose file was not given leaves its
// columns empty. Values are plain; a field holding a comma, a quote or a line end is quoted.
#pragma once

#include "Report.h"
#include "TextOut.h"

#include <string>

std::string defectsCsv(const Report& report);
std::string vectorsCsv(const Report& report);
// The detection matrix in long form: method,vector,cell,detected, one row per vector (from 1)
// and cell that it detects, methods in order, then vectors, then cells. A pair without a row
// was not detected; a method without a file has no rows.
std::string matrixCsv(const Report& report);
void writeMatrixCsv(const Report& report, TextOut& out);
void writeVectorsCsv(const Report& report, TextOut& out);

// A CSV field, quoted when it must be.
std::string csvField(const std::string& text);
