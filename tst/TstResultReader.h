// The result sections of a TST file: what defect testing writes after the vectors.
//
// The tool itself never reads them back (its reader stops at the first of them and the run
// rebuilds them); programs that analyse result files do, through readTstResultFile.
#pragma once

#include "LineReader.h"
#include "PatternSet.h"

// Reads what follows the line on which the vector reader stopped, ".TABLE", ".FAULTS" or
// ".COVERAGE" (set.lastSection tells which): the fault table (one row of marks per vector),
// the fault summary (one row) and the coverage line, each section at most once and in that
// order. Sets faultTable, faultSummary and faultCount as defect testing would have left them.
//
// A content error ends the read as the vector reader's do (TstError, status 14, with the line):
// a character that is no fault mark, rows of different lengths, a table whose row count is not
// the vector count, a summary of another length than the table's rows, a coverage line that
// is not the one the summary gives, a section out of order or repeated, any other keyword.
void readResultSections(PatternSet& set, LineReader& lines);
