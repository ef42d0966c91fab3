// Whether a result file's fault table belongs to a circuit: its columns must be the cells of one
// of the circuit's selections, or an analysis would join cells and columns wrongly.
#pragma once

#include "PatternSet.h"

#include <optional>
#include <string>

// The defect mask whose selection of `circuit` has `faultCount` cells: ALL_DEFECTS, else
// SAF_DEFECTS (when both have as many, they are the same cells); nothing when neither has.
std::optional<int> fittingSelection(int circuit, int faultCount);

// The mask of the selection that the result sections of `set`, read from `path`, fit: the
// given mask's, or else the one fittingSelection finds; nothing when the file has none. A table
// that fits no such selection ends the read as the reader's own content errors do (TstError,
// status 14), on the line of the first fault mark row.
std::optional<int> requireFittingResults(const PatternSet& set, int circuit,
                                         std::optional<int> givenMask, const std::string& path);
