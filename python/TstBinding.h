// TST files as Python sees them: a PatternSet with its vectors and results as numpy arrays.
#pragma once

#include "Binding.h"
#include "PatternSet.h"

#include <optional>

struct TstFile {
    PatternSet set;
    std::optional<int> circuit; // the circuit whose counts primed the read, if any
    std::optional<int> defects; // the defect mask whose selection the fault table's columns are
};

// The .TABLE section as 0/1 detections or as mark characters, one row per vector.
py::object faultTableArray(const TstFile& file, bool asMarks);

// The .FAULTS row likewise, or None.
py::object faultSummaryArray(const TstFile& file, bool asMarks);

// (points, maximum, percent) of the .COVERAGE line, or None without a fault summary.
py::object coverageFigures(const TstFile& file);

// Vectors from arrays of 0 and 1, `inputs` one row per vector and `outputs` (or None) as many
// rows, laid out as the reader leaves a file with these columns. ValueError for anything else,
// naming the inputs `inputsName`.
PatternSet setFromBits(const py::object& inputs, const py::object& outputs, const char* inputsName);
