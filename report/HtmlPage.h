// report.html: one self-contained page (inline CSS and SVG, no script, nothing loaded from
// elsewhere) that opens from file:// and prints on paper.
#pragma once

#include "Report.h"

#include <string>

// More vectors than this are shown in the detection matrix in groups of consecutive vectors.
inline constexpr int matrixColumnLimit = 64;

std::string reportHtml(const Report& report);
