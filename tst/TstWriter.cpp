/*
 * Turns a PatternSet into the text of a TST file and works out the byte count of that same text
 * beforehand. writeTstFile hands both to replaceFileContentOfSize: the size as a number, the
 * writing as a callback that runs the section steps in order and stops at the first failure. A
 * section whose data is absent writes nothing and counts as success. Conditions and formats stand
 * twice, in the write functions and in tstFileSize, so a change on one side has to be made on the
 * other too.
 */
#include "TstWriter.h"

#include "CopyShort.h"
#include "FileReplace.h"
#include "TstKeywords.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <span>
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

// An output column's character as written: '0' and '1' become letters, lower case ('l', 'h')
// or upper case ('L', 'H'); anything else stays.
using LetterTable = std::array<char, 256>;

// Starts as the identity, so other characters map to themselves, then overrides two entries. The
// index is a size_t because an unsigned char could never reach 256 and the loop would not end.
constexpr LetterTable letterTable(char low, char high) {
    LetterTable table{};
    for (size_t c = 0; c < table.size(); ++c)
        table[c] = static_cast<char>(c);
    table['0'] = low;
    table['1'] = high;
    return table;
}

constexpr LetterTable lowerLetters = letterTable('l', 'h');
constexpr LetterTable upperLetters = letterTable('L', 'H');

// Lines are gathered into one large block per write: one small fwrite per line cost more
// than the formatting itself.
constexpr size_t blockSize = 1 << 20;

// Where a row's columns change how they are written: columns before `lowerFrom` as they are,
// then lower-case letters, from `upperFrom` on upper-case letters.
struct RowShape {
    size_t lowerFrom;
    size_t upperFrom;
};

// One line per row, for the first vectorCount rows the table has: each row's text (up to its
// first NUL) cut to `limit` characters and written in the row's shape.
bool writeRows(std::FILE* file, const CharTable& table, int32_t vectorCount, int32_t limit,
               RowShape shape) {
    // Negative counts become 0 before the cast, which would otherwise turn them into huge sizes.
    // The table's own size is the other bound: a count of 4 with 2 rows writes 2 lines.
    const size_t rows = std::min(table.size(), static_cast<size_t>(std::max(vectorCount, 0)));
    const size_t length = std::min(table.columns(), static_cast<size_t>(std::max(limit, 0)));
    const size_t lowerFrom = std::min(shape.lowerFrom, length);
    // std::clamp needs a lower bound not above the upper one, which holds because lowerFrom is
    // already cut to length. An upperFrom below lowerFrom is raised to it, leaving no lower-case
    // columns.
    const size_t upperFrom = std::clamp(shape.upperFrom, lowerFrom, length);
    std::vector<char> block(std::max(blockSize, length + 1));
    char* const first = block.data();
    // With `out` at or below this pointer before a row, its characters and newline fit without a
    // check per character. When one row fills the block, `last` equals `first` and each row is
    // flushed before the next.
    char* const last = first + block.size() - (length + 1); // where a longest line still fits
    char* out = first;
    const std::span<const char> cells = table.cells();
    const size_t columns = table.columns();
    // Most tables hold no NUL at all: then no row needs looking at for the end of its text.
    const bool fullRows = std::memchr(cells.data(), '\0', rows * columns) == nullptr;
    for (size_t r = 0; r < rows; ++r) {
        if (out > last) {
            if (std::fwrite(first, 1, static_cast<size_t>(out - first), file) !=
                static_cast<size_t>(out - first))
                return false;
            out = first;
        }
        const char* row = cells.data() + r * columns;
        size_t text = length;
        if (!fullRows) {
            text = 0;
            while (text < length && row[text] != '\0')
                ++text;
        }
        // Columns before lowerFrom are copied unchanged, the rest go through a table: with
        // lowerFrom 1 and upperFrom 3, "0011" becomes "0lhH".
        const size_t same = std::min(text, lowerFrom);
        copyShort(out, row, same);
        for (size_t j = same; j < text; ++j)
            out[j] =
                (j < upperFrom ? lowerLetters : upperLetters)[static_cast<unsigned char>(row[j])];
        // The newline follows the text directly, so a row cut at a NUL gives a shorter line
        // without padding.
        out[text] = '\n';
        out += text + 1;
    }
    // Writes what the last flush left. With no rows this is 0 bytes, which compares equal and
    // counts as success.
    const auto used = static_cast<size_t>(out - first);
    return std::fwrite(first, 1, used, file) == used;
}

} // namespace

bool writeVectorCount(std::FILE* file, const PatternSet& set) {
    return std::fprintf(file, "%s %d\n", keyword(sectionVectors), set.vectorCount) >= 0;
}

// Each block needs all its own values, independently of the other block. Presence is what counts:
// an empty string still gets its line, with nothing after the space.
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
    // With 2 inputs, no extra columns, 1 output and width 3, both limits are 2, so "101" is
    // written as "10H". Columns between the two limits get lower-case letters.
    const size_t firstOutput = static_cast<size_t>(std::max(set.inputCount + set.extraCount, 0));
    const size_t firstUpper = static_cast<size_t>(std::max(set.width - set.outputCount, 0));
    return writeRows(file, *set.vectors, set.vectorCount, set.width, {firstOutput, firstUpper});
}

bool writeFaultTable(std::FILE* file, const PatternSet& set) {
    if (!set.faultTable || set.faultCount < 1)
        return true;
    // writeRows cuts SIZE_MAX to the row length, so no column reaches a letter table and the marks
    // are copied as they are.
    return writeHeader(file, sectionTable) &&
           writeRows(file, *set.faultTable, set.vectorCount, set.faultCount, {SIZE_MAX, SIZE_MAX});
}

bool writeFaultSummary(std::FILE* file, const PatternSet& set) {
    if (!set.faultSummary || set.faultCount < 1)
        return true;
    // The count is at least 1 here, so the cast keeps its value. A summary shorter than the count
    // is written whole.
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

namespace {

// Given no buffer and size 0, vsnprintf writes nothing and returns the length the text would have,
// without the final NUL: ".VECTORS 4\n" gives 11. A formatting error counts as 0 bytes.
uint64_t formattedLength(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    return length > 0 ? static_cast<uint64_t>(length) : 0;
}

uint64_t headerLength(TstSection section) {
    return formattedLength("\n%s\n\n", keyword(section));
}

// What writeRows writes for the table.
uint64_t rowsLength(const CharTable& table, int32_t vectorCount, int32_t limit) {
    // The same two limits as in writeRows; if they differed, the size would no longer match the
    // file.
    const size_t rows = std::min(table.size(), static_cast<size_t>(std::max(vectorCount, 0)));
    const size_t length = std::min(table.columns(), static_cast<size_t>(std::max(limit, 0)));
    const std::span<const char> cells = table.cells();
    // The common table: rows of exactly the width written, without a NUL anywhere.
    if (length == table.columns() && std::memchr(cells.data(), '\0', rows * length) == nullptr)
        return static_cast<uint64_t>(rows) * (length + 1);
    uint64_t total = 0;
    for (size_t r = 0; r < rows; ++r)
        total += rowText(table[r], length).size() + 1;
    return total;
}

} // namespace

// Counts each newline as one byte. Four vectors of width 3 and no other data give 11 for the count
// line, 12 for the patterns header and 4 * 4 for the rows, 39 in all.
uint64_t tstFileSize(const PatternSet& set) {
    uint64_t size = formattedLength("%s %d\n", keyword(sectionVectors), set.vectorCount);
    if (set.generatorPolynomial && set.generatorInitialState)
        size += formattedLength("\n\n%s\n\n%s %s\n%s %s\n", keyword(sectionGenerator),
                                keyword(sectionInitialState), set.generatorInitialState->c_str(),
                                keyword(sectionPolynomial), set.generatorPolynomial->c_str());
    if (set.analyzerPolynomial && set.analyzerInitialState && set.signature)
        size += formattedLength("\n%s\n\n%s %s\n%s %s\n%s %s\n", keyword(sectionAnalyzer),
                                keyword(sectionInitialState), set.analyzerInitialState->c_str(),
                                keyword(sectionPolynomial), set.analyzerPolynomial->c_str(),
                                keyword(sectionSignature), set.signature->c_str());
    if (set.width >= 1 && set.vectors)
        size +=
            headerLength(sectionPatterns) + rowsLength(*set.vectors, set.vectorCount, set.width);
    if (set.faultTable && set.faultCount >= 1)
        size += headerLength(sectionTable) +
                rowsLength(*set.faultTable, set.vectorCount, set.faultCount);
    if (set.faultSummary && set.faultCount >= 1) {
        // The minimum mirrors the substr in writeFaultSummary, and the 1 is the newline after the
        // marks.
        size += headerLength(sectionFaults) +
                std::min(set.faultSummary->size(), static_cast<size_t>(set.faultCount)) + 1;
        size +=
            headerLength(sectionCoverage) + coverageLine(*set.faultSummary, set.faultCount).size();
    }
    return size;
}

int writeTstFile(const PatternSet& set, const std::string& path, std::string* reason) {
    return replaceFileContentOfSize(
        path, [&](std::FILE* file) { return writeTstSections(file, set); }, tstFileSize(set),
        reason);
}
