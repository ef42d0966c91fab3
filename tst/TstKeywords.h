// The keywords of a TST file. A keyword's position in the table is its section number.
#pragma once

#include <array>
#include <string_view>

inline constexpr std::array<std::string_view, 10> tstKeywords = {
    ".VECTORS",   ".GENERATOR", ".ANALYZER", ".INITIAL_STATE", ".POLYNOMIAL",
    ".SIGNATURE", ".PATTERNS",  ".TABLE",    ".FAULTS",        ".COVERAGE",
};

enum TstSection : int {
    sectionVectors = 0,
    sectionGenerator = 1,
    sectionAnalyzer = 2,
    sectionInitialState = 3,
    sectionPolynomial = 4,
    sectionSignature = 5,
    sectionPatterns = 6,
    sectionTable = 7,
    sectionFaults = 8,
    sectionCoverage = 9,
};
