// The files of a report, put in place as one set (OutputSet).
#pragma once

#include "OutputSet.h"
#include "PatternSet.h"
#include "Report.h"

#include <string>
#include <vector>

// The subset files an earlier report in `folder` holds that this report does not write
// (subset-current.tst after a voltage-only report): they are removed with the move.
std::vector<std::string> staleSubsetFiles(const Report& report, const std::string& folder);

// Adds every file of the report to `set`, under `prefix` ("" or "chip/c11/"), the page last.
void addReportFiles(const Report& report, OutputSet& set, const std::string& prefix = "");

// Writes the report's files into `folder` as one set. Throws ReportError.
void writeReportFiles(const Report& report, const std::string& folder);

// The subset as a TST file that kerbittest can run at once: its vectors in file order, with
// the outputs the result file held.
PatternSet subsetPatternSet(const Report& report, const VectorSubset& subset);

// A pattern set as the text of its TST file.
std::string tstText(const PatternSet& set);
