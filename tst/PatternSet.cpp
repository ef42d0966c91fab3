/*
 * Merges fault marks, counts the coverage they give, and makes the filled tables and strings of a
 * pattern set. Merging looks up a four by four table, so a character that is no mark is settled
 * before the lookup. The coverage line takes its points from coveragePoints and sets them against
 * two per fault. Both allocation helpers refuse impossible sizes with the same error text that a
 * failed allocation gives.
 */
#include "PatternSet.h"

#include "TstError.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// The index of a fault mark in the merge table, or -1 for any other character.
int markIndex(char mark) {
    switch (mark) {
    case 'X':
        return 0;
    case '0':
        return 1;
    case '1':
        return 2;
    case '&':
        return 3;
    default:
        return -1;
    }
}

// Row: current mark, column: new mark (X, 0, 1, &).
constexpr char mergeTable[4][4] = {
    {'X', '0', '1', '&'},
    {'0', '0', '&', '&'},
    {'1', '&', '1', '&'},
    {'&', '&', '&', '&'},
};

TstError outOfMemory(const char* text) {
    return TstError{-1, true, -1, text};
}

} // namespace

std::string_view rowText(std::string_view row, size_t limit) {
    const size_t length = std::min(row.size(), limit);
    // An empty view may hold a null pointer, which memchr must not be given.
    if (length == 0)
        return {};
    const void* end = std::memchr(row.data(), '\0', length);
    return row.substr(0, end ? static_cast<size_t>(static_cast<const char*>(end) - row.data())
                             : length);
}

CharTable AllocCharTable(int32_t rowCount, int32_t columnCount, char fill) {
    // A count below -1 is a size that cannot be allocated.
    if (rowCount < -1 || columnCount < -1)
        throw outOfMemory("AllocCharTable: malloc failed.\n");
    return allocateOrFail(true, "AllocCharTable: malloc failed.\n", [&] {
        // A column count of -1 gets past the check above and gives rows of no characters; a row
        // count of -1 gives no rows.
        const size_t columns = columnCount < 0 ? 0 : static_cast<size_t>(columnCount);
        return CharTable(static_cast<size_t>(rowCount + 1), columns, fill);
    });
}

std::string allocFilled(int32_t length, char fill) {
    // Refused before the cast, which would turn -1 into the largest size_t.
    if (length < 0)
        throw outOfMemory("Not enough memory.\n");
    return allocateOrFail(true, "Not enough memory.\n",
                          [&] { return std::string(static_cast<size_t>(length), fill); });
}

char mergeFaultMark(char current, char next) {
    const int row = markIndex(current);
    if (row < 0)
        return current;
    const int column = markIndex(next);
    // Row 0 is a current 'X': with a new '?' it becomes '?', while a current '0' stays '0'.
    if (column < 0)
        return row == 0 ? next : current;
    return mergeTable[row][column];
}

int32_t coveragePoints(const std::string& faultSummary, int32_t faultCount) {
    int32_t points = 0;
    const size_t count = faultCount > 0 ? static_cast<size_t>(faultCount) : 0;
    for (size_t i = 0; i < count && i < faultSummary.size(); ++i) {
        if (faultSummary[i] == '&')
            points += 2;
        else if (faultSummary[i] == '0' || faultSummary[i] == '1')
            points += 1;
    }
    return points;
}

std::string coverageLine(const std::string& faultSummary, int32_t faultCount) {
    const int32_t points = coveragePoints(faultSummary, faultCount);
    const int32_t maximum = 2 * faultCount;
    // A count of zero or less gives 0 percent instead of a division by zero.
    const double percentage = maximum > 0 ? static_cast<double>(points) / maximum * 100 : 0.0;
    char text[96];
    std::snprintf(text, sizeof text, "%d / %d = %f %%\n", points, maximum, percentage);
    return text;
}
