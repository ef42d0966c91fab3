#include "TstWriter.h"

#include "FileReplace.h"
#include "TstKeywords.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

namespace {

const char* keyword(TstSection section) {
    return tstKeywords[section].data();
}

bool writeText(std::FILE* file, const std::string& text) {
    return std::fwrite(text.data(), 1, text.size(), file) == text.size();
}

bool writeHeader(std::FILE* file, TstSection section) {
    return std::fprintf(file, "\n%s\n\n", keyword(section)) >= 0;
}

char outputLetter(char c, bool upperCase) {
    if (c == '0')
        return upperCase ? 'L' : 'l';
    if (c == '1')
        return upperCase ? 'H' : 'h';
    return c;
}

// Lines are gathered into one large block per write: one small fwrite per line cost more
// than the formatting itself.
constexpr size_t blockSize = 1 << 20;

// One line per row, for the first vectorCount rows the table has: each row's text cut to
// `limit` characters, then given its final form by `shape` (called with the line in place,
// without its line end).
template <class Shape>
bool writeRows(std::FILE* file, const CharTable& table, int32_t vectorCount, int32_t limit,
               Shape shape) {
    const size_t rows = std::min(table.size(), static_cast<size_t>(std::max(vectorCount, 0)));
    const size_t longest = std::min(table.columns(), static_cast<size_t>(std::max(limit, 0))) + 1;
    std::vector<char> block(std::max(blockSize, longest));
    size_t used = 0;
    for (size_t r = 0; r < rows; ++r) {
        if (block.size() - used < longest) {
            if (std::fwrite(block.data(), 1, used, file) != used)
                return false;
            used = 0;
        }
        const std::string_view text = rowText(table[r], static_cast<size_t>(std::max(limit, 0)));
        char* line = block.data() + used;
        std::memcpy(line, text.data(), text.size());
        shape(std::span<char>(line, text.size()));
        line[text.size()] = '\n';
        used += text.size() + 1;
    }
    return std::fwrite(block.data(), 1, used, file) == used;
}

} // namespace

bool writeVectorCount(std::FILE* file, const PatternSet& set) {
    return std::fprintf(file, "%s %d\n", keyword(sectionVectors), set.vectorCount) >= 0;
}

bool writeLfsrBlocks(std::FILE* file, const PatternSet& set) {
    if (set.generatorPolynomial && set.generatorInitialState &&
        std::fprintf(file, "\n\n%s\n\n%s %s\n%s %s\n", keyword(sectionGenerator),
                     keyword(sectionInitialState), set.generatorInitialState->c_str(),
                     keyword(sectionPolynomial), set.generatorPolynomial->c_str()) < 0)
        return false;
    if (set.analyzerPolynomial && set.analyzerInitialState && set.signature &&
        std::fprintf(file, "\n%s\n\n%s %s\n%s %s\n%s %s\n", keyword(sectionAnalyzer),
                     keyword(sectionInitialState), set.analyzerInitialState->c_str(),
                     keyword(sectionPolynomial), set.analyzerPolynomial->c_str(),
                     keyword(sectionSignature), set.signature->c_str()) < 0)
        return false;
    return true;
}

bool writePatterns(std::FILE* file, const PatternSet& set) {
    if (set.width < 1 || !set.vectors)
        return true;
    if (!writeHeader(file, sectionPatterns))
        return false;
    const size_t firstOutput = static_cast<size_t>(std::max(set.inputCount + set.extraCount, 0));
    const size_t firstUpper = static_cast<size_t>(std::max(set.width - set.outputCount, 0));
    return writeRows(file, *set.vectors, set.vectorCount, set.width, [&](std::span<char> line) {
        for (size_t j = firstOutput; j < line.size(); ++j)
            line[j] = outputLetter(line[j], j >= firstUpper);
    });
}

bool writeFaultTable(std::FILE* file, const PatternSet& set) {
    if (!set.faultTable || set.faultCount < 1)
        return true;
    return writeHeader(file, sectionTable) &&
           writeRows(file, *set.faultTable, set.vectorCount, set.faultCount, [](std::span<char>) {});
}

bool writeFaultSummary(std::FILE* file, const PatternSet& set) {
    if (!set.faultSummary || set.faultCount < 1)
        return true;
    const std::string marks = set.faultSummary->substr(0, static_cast<size_t>(set.faultCount));
    return writeHeader(file, sectionFaults) && writeText(file, marks + "\n");
}

bool writeCoverage(std::FILE* file, const PatternSet& set) {
    if (!set.faultSummary || set.faultCount < 1)
        return true;
    return writeHeader(file, sectionCoverage) &&
           writeText(file, coverageLine(*set.faultSummary, set.faultCount));
}

bool writeTstSections(std::FILE* file, const PatternSet& set) {
    using Step = bool (*)(std::FILE*, const PatternSet&);
    static constexpr Step steps[] = {writeVectorCount, writeLfsrBlocks,   writePatterns,
                                     writeFaultTable,  writeFaultSummary, writeCoverage};
    return std::all_of(std::begin(steps), std::end(steps),
                       [&](Step step) { return step(file, set); });
}

int writeTstFile(const PatternSet& set, const std::string& path, std::string* reason) {
    return replaceFileContent(
        path, [&](std::FILE* file) { return writeTstSections(file, set); }, reason);
}
