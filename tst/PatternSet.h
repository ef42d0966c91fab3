// The in-memory content of one TST file, and the character tables and fault marks it holds.
#pragma once

#include "CharTable.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The text of a row: up to its first NUL, and at most `limit` characters.
std::string_view rowText(std::string_view row, size_t limit = std::string_view::npos);

enum class LfsrBlock { none, generator, analyzer };

struct PatternSet {
    int32_t inputCount = 0;
    int32_t width = 0;
    int32_t extraCount = 0;
    int32_t outputCount = 0;
    int32_t faultCount = 0;
    int32_t vectorCount = 0;
    std::optional<CharTable> vectors;    // one row per vector, a byte per column
    std::optional<CharTable> faultTable; // vectorCount rows of faultCount marks
    std::optional<std::string> generatorPolynomial;
    std::optional<std::string> analyzerPolynomial;
    std::optional<std::string> generatorInitialState;
    std::optional<std::string> analyzerInitialState;
    std::optional<std::string> signature;
    std::optional<std::string> faultSummary; // faultCount marks
    // Reading state.
    int32_t lineNumber = 0;
    int32_t vectorIndex = 0;
    int32_t lastSection = 0;
    LfsrBlock lfsrBlock = LfsrBlock::none;
};

// rowCount + 1 rows of columnCount characters set to `fill` (a NUL-filled row reads as
// empty text). Throws TstError "AllocCharTable: malloc failed.\n" (standard error, status -1)
// when the table cannot be allocated.
CharTable AllocCharTable(int32_t rowCount, int32_t columnCount, char fill);

// `length` characters set to `fill`. Throws TstError "Not enough memory.\n" (standard error,
// status -1) when they cannot be allocated.
std::string allocFilled(int32_t length, char fill);

// Merges a new fault mark into the current one ('X', '0', '1', '&'). A new 'X' never changes
// the current mark; a current 'X' takes the new character whatever it is; a current character
// that is no mark stays.
char mergeFaultMark(char current, char next);

// The coverage points of the first faultCount marks of a FAULTS row: 2 for '&', 1 for '0' or
// '1', 0 for anything else. Each tested defect is worth two points.
int32_t coveragePoints(const std::string& faultSummary, int32_t faultCount);

// The COVERAGE line "%d / %d = %f %%\n": points, 2 * faultCount, percentage. Meant for a
// faultCount of at least 1.
std::string coverageLine(const std::string& faultSummary, int32_t faultCount);
