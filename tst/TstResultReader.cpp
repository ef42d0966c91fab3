/*
 * Reads the fault table, fault summary and coverage line after the vectors, checking them against
 * the vector count and one another. A keyword line closes the current section and opens the next;
 * other text goes to takeLine. The vectors must have been read first, since vectorCount,
 * lastSection and lineNumber carry over from them. Results go into the set only at the end, so a
 * content error leaves its fault members unchanged.
 */
#include "TstResultReader.h"

#include "TstDiagnostics.h"
#include "TstError.h"
#include "TstKeywords.h"
#include "TstReader.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace {

bool isFaultMarkRow(std::string_view row) {
    return std::all_of(row.begin(), row.end(),
                       [](char c) { return c == 'X' || c == '0' || c == '1' || c == '&'; });
}

// What the sections read so far hold.
struct Results {
    CharTable table;
    std::optional<std::string> summary;
    std::optional<std::string> coverage;
    // Replaced at the start by the section at which the vector reader stopped.
    int section = sectionTable;
    int32_t width = -1; // length of the first mark row
};

// The first row fixes the width for table and summary alike, so a summary of another length is
// refused too.
void takeMarkRow(PatternSet& set, Results& results, std::string_view row) {
    if (!isFaultMarkRow(row))
        fatalError("Bad fault mark", set.lineNumber);
    const auto length = static_cast<int32_t>(row.size());
    if (results.width != -1 && length != results.width)
        fatalError("Fault marks of another length", set.lineNumber);
    results.width = length;
    if (results.section == sectionTable) {
        // Tested before adding, so with no vectors even the first row is refused.
        if (results.table.size() == static_cast<size_t>(set.vectorCount))
            fatalError("More fault table rows than vectors", set.lineNumber);
        allocateOrFail(true, "AllocCharTable: malloc failed.\n",
                       [&] { results.table.emplace_back(row); });
    } else if (results.summary) {
        fatalError("Second fault summary row", set.lineNumber);
    } else {
        results.summary = std::string(row);
    }
}

void takeLine(PatternSet& set, Results& results, std::string_view line) {
    if (results.section != sectionCoverage) {
        takeMarkRow(set, results, line);
        return;
    }
    if (results.coverage)
        fatalError("Second coverage line", set.lineNumber);
    results.coverage = std::string(line);
}

// Checks what a finished section holds against the vectors and the summary.
void closeSection(const PatternSet& set, const Results& results) {
    if (results.section == sectionTable &&
        results.table.size() != static_cast<size_t>(set.vectorCount))
        fatalError("Fewer fault table rows than vectors", set.lineNumber);
    if (results.section == sectionFaults && !results.summary)
        fatalError("Missing fault summary row", set.lineNumber);
    if (results.section == sectionCoverage) {
        // ".FAULTS" may be left out before ".COVERAGE", but the coverage line cannot be checked
        // without a summary.
        if (!results.coverage || !results.summary)
            fatalError("Missing coverage line", set.lineNumber);
        std::string expected = coverageLine(*results.summary, results.width);
        expected.pop_back(); // its line end
        if (*results.coverage != expected)
            fatalError("Coverage line does not match the fault summary", set.lineNumber);
    }
}

} // namespace

void readResultSections(PatternSet& set, LineReader& lines) {
    Results results;
    results.section = set.lastSection;
    while (!lines.endOfFile) {
        std::span<char> taken = takeLineInPlace(lines);
        // Without a line to take in place, the general readLine copies it into the buffer.
        if (taken.data() == nullptr) {
            readLine(lines);
            taken = std::span<char>(lines.buffer.data(), static_cast<size_t>(lines.lineLength));
        }
        // Blank lines count too, to keep error numbers right.
        ++set.lineNumber;
        const std::span<char> text = trimLine(taken);
        if (text.empty())
            continue;
        const std::string_view line(text.data(), text.size());
        const std::optional<int> keyword = matchKeyword(line);
        if (!keyword) {
            takeLine(set, results, line);
            continue;
        }
        // Sections must rise, so a repeated or earlier one is refused. The second test matters
        // while the current section is still below the table.
        if (*keyword <= results.section || *keyword < sectionTable)
            fatalError("Unexpected keyword after the vectors", set.lineNumber);
        closeSection(set, results);
        results.section = *keyword;
    }
    // No keyword follows the last section to close it.
    closeSection(set, results);

    // A table or a summary alone still gives the column count.
    if (results.width == -1)
        return;
    set.faultCount = results.width;
    // With vectors but no table rows the table stays absent; with a vector count of 0 it is just
    // the empty row.
    if (!results.table.empty() || set.vectorCount == 0) {
        // As defect testing allocates it: one more, empty, row.
        results.table.emplace_back(static_cast<size_t>(results.width), '\0');
        set.faultTable = std::move(results.table);
    }
    set.faultSummary = std::move(results.summary);
}
