// The in-memory content of one TST file, and the character tables and fault marks it holds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Rows of characters. A row's text runs to its first NUL; a row that nothing filled is empty.
using CharTable = std::vector<std::string>;

enum class LfsrBlock { none, generator, analyzer };

struct PatternSet {
    int32_t inputCount = 0;
    int32_t width = 0;
    int32_t extraCount = 0;
    int32_t outputCount = 0;
    int32_t faultCount = 0;
    int32_t vectorCount = 0;
    std::optional<CharTable> vectors;    // one row per vector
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

// rowCount + 1 rows, each of columnCount characters set to `fill`.
CharTable AllocCharTable(int32_t rowCount, int32_t columnCount, char fill);

// `length` characters set to `fill`.
std::string allocFilled(int32_t length, char fill);

// Merges a new fault mark into the current one ('X', '0', '1', '&').
char mergeFaultMark(char current, char next);
