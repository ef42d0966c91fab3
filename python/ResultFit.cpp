/*
 * Decides which defect selection a result file's fault marks belong to, by comparing their count
 * with the number of cells each selection has. When none fits, the file is read a second time to
 * find the line for the error.
 */
#include "ResultFit.h"

#include "Catalogue.h"
#include "LineReader.h"
#include "TstDiagnostics.h"
#include "TstKeywords.h"
#include "TstReader.h"

#include <cstdio>
#include <memory>

namespace {

// The line of the first fault mark row (of the table, or of the summary without one), read
// again as the reader reads lines. Only a refused file pays for the second read.
int firstMarkRowLine(const std::string& path) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                               std::fclose);
    if (!file)
        return -1;
    LineReader lines = openLineReader(file.get(), path);
    bool inResults = false;
    for (int line = 1; readLine(lines); ++line) {
        const std::span<char> text =
            trimLine(std::span<char>(lines.buffer.data(), static_cast<size_t>(lines.lineLength)));
        if (text.empty())
            continue;
        const std::optional<int> keyword = matchKeyword(std::string_view(text.data(), text.size()));
        if (keyword)
            inResults = *keyword == sectionTable || *keyword == sectionFaults;
        else if (inResults)
            return line;
    }
    return -1;
}

} // namespace

std::optional<int> fittingSelection(int circuit, int faultCount) {
    // For a circuit with 10 defective cells, 6 of them stuck-at, a count of 10 gives the full
    // mask, 6 gives the stuck-at mask, and 7 gives nothing.
    for (const int mask : {defectStuckAt | defectShort | defectOpen, int{defectStuckAt}})
        if (selectedCellCount(circuit, mask) == faultCount)
            return mask;
    return std::nullopt;
}

std::optional<int> requireFittingResults(const PatternSet& set, int circuit,
                                         std::optional<int> givenMask, const std::string& path) {
    if (!set.faultTable && !set.faultSummary)
        return std::nullopt;
    // A given mask is binding: if its count differs, the other selection is not tried, even where
    // it would fit.
    if (givenMask) {
        if (selectedCellCount(circuit, *givenMask) == set.faultCount)
            return givenMask;
    } else if (const std::optional<int> mask = fittingSelection(circuit, set.faultCount)) {
        return mask;
    }
    const Circuit& chosen = circuitTable[circuit];
    std::string tested;
    if (givenMask) {
        tested = std::to_string(selectedCellCount(circuit, *givenMask)) + " with the mask " +
                 std::to_string(*givenMask);
    } else {
        tested =
            std::to_string(selectedCellCount(circuit, defectStuckAt | defectShort | defectOpen)) +
            " (all defects) or " + std::to_string(selectedCellCount(circuit, defectStuckAt)) +
            " (stuck-at)";
    }
    const std::string message = "Fault marks for " + std::to_string(set.faultCount) +
                                " defects, but circuit " + std::to_string(circuit) + " (" +
                                chosen.name + ") tests " + tested;
    fatalError(message.c_str(), firstMarkRowLine(path));
}
