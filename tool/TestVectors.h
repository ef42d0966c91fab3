// Test helper: vectors as the TST reader stores them, and their texts.
#pragma once

#include "PatternSet.h"
#include "ResultText.h"

#include <string>
#include <vector>

// A set as read: one row per text, each sized width + 1 with NULs after the text, and the
// reader's empty last row.
inline PatternSet readSet(int inputCount, int width, int outputCount,
                          const std::vector<std::string>& rows) {
    PatternSet set;
    set.inputCount = inputCount;
    set.width = width;
    set.outputCount = outputCount;
    set.vectorCount = static_cast<int32_t>(rows.size());
    CharTable table;
    for (const std::string& row : rows)
        table.push_back(row + std::string(static_cast<size_t>(width) + 1 - row.size(), '\0'));
    table.emplace_back(static_cast<size_t>(width) + 1, '\0');
    set.vectors = table;
    return set;
}

// The text of every vector.
inline std::vector<std::string> vectorTexts(const PatternSet& set) {
    std::vector<std::string> result;
    for (int k = 0; k < set.vectorCount; ++k)
        result.emplace_back(rowText((*set.vectors)[k]));
    return result;
}
