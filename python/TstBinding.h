// TST files as Python sees them: a PatternSet with its vectors and results as numpy arrays.
#pragma once

#include "Binding.h"
#include "PatternSet.h"

#include <optional>

struct TstFile {
    PatternSet set;
    std::optional<int> circuit; // the circuit whose counts primed the read, if any
};

// The .TABLE section as 0/1 detections or as mark characters, one row per vector.
py::object faultTableArray(const TstFile& file, bool asMarks);

// The .FAULTS row likewise, or None.
py::object faultSummaryArray(const TstFile& file, bool asMarks);

// (points, maximum, percent) of the .COVERAGE line, or None without a fault summary.
py::object coverageFigures(const TstFile& file);
