// Writes a report's files into its folder, each one whole or not at all.
#pragma once

#include "PatternSet.h"
#include "Report.h"

#include <string>
#include <vector>

// The folder is made when missing (its parent must exist). Termination signals wait while a
// file is being put in place, so that an interrupted run leaves whole files only. Throws
// ReportError naming the file that could not be written. Returns the paths written.
std::vector<std::string> writeReportFiles(const Report& report, const std::string& folder);

// The subset as a TST file that kerbittest can run at once: its vectors in file order, with
// the outputs the result file held.
PatternSet subsetPatternSet(const Report& report, const VectorSubset& subset);
