// Reads a result file of defect testing whole: what the TST reader takes, and then the
// sections defect testing writes (".TABLE", ".FAULTS", ".COVERAGE"), which the tool itself
// never reads back.
#pragma once

#include "PatternSet.h"

#include <optional>
#include <string>
#include <string_view>

struct TstResults {
    // As readTstFile leaves it, plus the results: faultCount marks per row, faultTable with
    // one row per vector (present when the file had ".TABLE"), faultSummary (when it had
    // ".FAULTS"). faultCount is 0 when the file had neither.
    PatternSet set;
    std::optional<std::string> coverage; // the coverage line as written, when present
};

// `set` is primed as for readTstFile. Throws TstError as the reader does: content errors as
// "\nError at line %d: %s!\n" with status 14, a file that cannot be read with status -1.
// Refused besides what the reader refuses: a row of TABLE or FAULTS with a character that is
// no fault mark or a length that differs from the first row's, more or fewer TABLE rows than
// vectors, a second row of FAULTS or a second COVERAGE line, a section given twice, and any
// keyword but these three after the first of them.
TstResults readTstResultFile(PatternSet set, const std::string& path);
TstResults readTstResultText(PatternSet set, std::string_view text);
