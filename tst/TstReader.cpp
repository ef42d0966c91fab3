#include "TstReader.h"

#include "CopyShort.h"
#include "Decimal.h"
#include "LineReader.h"
#include "TstDiagnostics.h"
#include "TstError.h"
#include "TstKeywords.h"
#include "TstResultReader.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace {

// The vector table that cannot grow reports as the table allocation does.
constexpr const char* vectorsFailed = "AllocCharTable: malloc failed.\n";

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// A decimal integer after optional white space and sign; the rest of the text is ignored.
// A number outside 32 bits is no number: a wrapped count would name the wrong vectors.
std::optional<int32_t> parseCount(std::string_view text) {
    return parseDecimal<int32_t>(text, {.leadingBlanks = true, .sign = true, .trailingText = true});
}

// The lengths of a vector line's three runs: '0'/'1' from the start, then 'l'/'h', then
// 'L'/'H'.
struct VectorRuns {
    size_t inputs;
    size_t lower;
    size_t upper;
};

VectorRuns vectorRuns(const char* line, size_t length) {
    size_t at = 0;
    while (at < length && (line[at] == '0' || line[at] == '1'))
        ++at;
    const size_t inputs = at;
    while (at < length && (line[at] == 'l' || line[at] == 'h'))
        ++at;
    const size_t lower = at - inputs;
    while (at < length && (line[at] == 'L' || line[at] == 'H'))
        ++at;
    return {inputs, lower, at - inputs - lower};
}

// What a character is in a vector line: 0 for '0'/'1', 1 for 'l'/'h', 2 for 'L'/'H', 3 for
// anything else.
constexpr std::array<uint8_t, 256> vectorClasses = [] {
    std::array<uint8_t, 256> classes{};
    classes.fill(3);
    for (const auto& [c, kind] :
         {std::pair{'0', 0}, {'1', 0}, {'l', 1}, {'h', 1}, {'L', 2}, {'H', 2}})
        classes[static_cast<unsigned char>(c)] = static_cast<uint8_t>(kind);
    return classes;
}();

void convertLetters(char* letters, size_t count, char low) {
    for (size_t i = 0; i < count; ++i)
        letters[i] = letters[i] == low ? '0' : '1';
}

// checkVector's rule, given the line's runs.
bool acceptVector(PatternSet& set, std::span<char> line, const VectorRuns& runs) {
    const auto length = static_cast<int64_t>(line.size());
    if (length > std::numeric_limits<int32_t>::max())
        return false;
    if (set.width != -1 && length != set.width)
        return false;
    set.width = static_cast<int32_t>(length);

    const auto inputs = static_cast<int32_t>(runs.inputs);
    if (set.inputCount != -1 && inputs < set.inputCount)
        return false;
    set.inputCount = set.extraCount > 0 ? inputs - set.extraCount : inputs;

    convertLetters(line.data() + runs.inputs, runs.lower, 'l');
    const auto upper = static_cast<int32_t>(runs.upper);
    // A run too short for the circuit's outputs is kept as written.
    if (set.outputCount == -1 || upper >= set.outputCount) {
        set.outputCount = upper;
        convertLetters(line.data() + runs.inputs + runs.lower, runs.upper, 'L');
    }
    return true;
}

bool checkVectorLine(PatternSet& set, std::span<char> line) {
    return acceptVector(set, line, vectorRuns(line.data(), line.size()));
}

// Puts a checked vector line (exactly `width` long) in its row.
void storeRow(PatternSet& set, std::span<const char> line) {
    CharTable& rows = *set.vectors;
    const auto index = static_cast<size_t>(set.vectorIndex);
    char* const row = index < rows.size() ? rows[index].data() : rows.appendRow().data();
    copyShort(row, line.data(), line.size());
}

// What a vector letter is kept as: '0' for '0', 'l' and 'L', '1' for '1', 'h' and 'H'.
constexpr std::array<char, 256> storedDigits = [] {
    std::array<char, 256> digits{};
    for (size_t c = 0; c < digits.size(); ++c)
        digits[c] = static_cast<char>(c);
    for (const char c : {'l', 'L'})
        digits[static_cast<unsigned char>(c)] = '0';
    for (const char c : {'h', 'H'})
        digits[static_cast<unsigned char>(c)] = '1';
    return digits;
}();

// The vector lines that lie whole in the block last read from a file, taken in one loop: the
// bulk of a large file. Each line is classified and stored in one pass without a branch per
// character (the bits of a vector are too random for a branch to guess). A line that is not
// plain is left to the general loop, which reads the next line: one that does not end with
// LF right after `width` characters (white space, a CR, a line across blocks, a wrong
// length), holds anything but its three runs in order, or that acceptVector would treat
// otherwise than by converting every letter and taking its runs as the counts.
ReaderState storeVectorsInPlace(PatternSet& set, LineReader& lines) {
    // Counts of 16 bits hold any line this loop takes.
    if (!lines.file || !set.vectors || set.width < 1 || set.width > 0xffff || set.extraCount != 0)
        return ReaderState::patterns;
    char* const block = lines.chunk.data();
    size_t at = static_cast<size_t>(lines.pending.data() - block);
    const size_t end = at + lines.pending.size();
    const auto width = static_cast<size_t>(set.width);
    CharTable& rows = *set.vectors;
    const size_t first = at;
    // The set's fields in locals: the characters stored could alias them, which would make
    // the compiler load them again after every store.
    const int32_t count = set.vectorCount;
    int32_t index = set.vectorIndex;
    int32_t inputCount = set.inputCount;
    int32_t outputCount = set.outputCount;
    allocateOrFail(true, vectorsFailed, [&] {
        while (index < count && end - at > width) {
            const char* const line = block + at;
            if (line[width] != '\n')
                break;
            const bool appended = static_cast<size_t>(index) >= rows.size();
            char* const row = appended ? rows.appendRow().data() : rows[index].data();
            // The four counts add up in 16-bit fields of one word, the order as one flag.
            uint64_t counts = 0;
            unsigned previous = 0;
            unsigned disorder = 0;
            for (size_t i = 0; i < width; ++i) {
                const auto c = static_cast<unsigned char>(line[i]);
                const unsigned kind = vectorClasses[c];
                counts += uint64_t{1} << (16 * kind);
                disorder |= static_cast<unsigned>(kind < previous);
                previous = kind;
                row[i] = storedDigits[c];
            }
            const auto inputs = static_cast<int32_t>(counts & 0xffff);
            const auto upper = static_cast<int32_t>((counts >> 32) & 0xffff);
            const bool plain = (counts >> 48) == 0 && disorder == 0 &&
                               (inputCount == -1 || inputs >= inputCount) &&
                               (outputCount == -1 || upper >= outputCount);
            if (!plain) {
                // The general loop stores the line again, or refuses it.
                if (appended)
                    rows.resize(static_cast<size_t>(index));
                break;
            }
            inputCount = inputs;
            outputCount = upper;
            ++index;
            at += width + 1;
        }
    });
    set.lineNumber += index - set.vectorIndex;
    set.vectorIndex = index;
    set.inputCount = inputCount;
    set.outputCount = outputCount;
    lines.pending = std::string_view(block + at, end - at);
    // Without a line taken, the state stays what it was: the general loop decides.
    if (at == first)
        return ReaderState::patterns;
    return set.vectorIndex < set.vectorCount ? ReaderState::patterns : ReaderState::expectKeyword;
}

void handleVectorCount(PatternSet& set, std::string_view text) {
    // The rows were laid out for the count known at the first vector line.
    if (set.vectors)
        fatalError("Vector count after input vectors", set.lineNumber);
    const std::optional<int32_t> count = parseCount(text);
    if (!count)
        fatalError("Conversion error ", set.lineNumber);
    if (*count < 0)
        fatalError("Negative vector count", set.lineNumber);
    set.vectorCount = *count;
}

void storeBits(PatternSet& set, std::string_view text, const char* message,
               std::optional<std::string>& generatorValue,
               std::optional<std::string>& analyzerValue) {
    if (!checkBitString(text))
        fatalError(message, set.lineNumber);
    (set.lfsrBlock == LfsrBlock::analyzer ? analyzerValue : generatorValue) = std::string(text);
}

// A file that declares more vectors than it holds is refused rather than run with empty rows.
void requireDeclaredVectors(const PatternSet& set, ReaderState state) {
    const bool sectionOpen = state == ReaderState::patterns && set.vectorIndex < set.vectorCount;
    const size_t stored = set.vectors ? set.vectors->size() : 0;
    if (sectionOpen || stored < static_cast<size_t>(set.vectorCount))
        fatalError("Missing input vectors", set.lineNumber);
}

// The table holds vectorCount + 1 rows, as the allocation at the first vector line gives.
void completeTable(PatternSet& set) {
    if (!set.vectors)
        return;
    allocateOrFail(true, vectorsFailed, [&] {
        set.vectors->resize(
            std::max(set.vectors->size(), static_cast<size_t>(set.vectorCount) + 1));
    });
}

// With `results`, the sections after the vectors are read too, else the read stops at them.
PatternSet& readLines(PatternSet& set, LineReader& lines, bool results) {
    ReaderState state = ReaderState::expectKeyword;
    int section = sectionVectors;
    while (!lines.endOfFile) {
        if (state == ReaderState::patterns) {
            state = storeVectorsInPlace(set, lines);
            if (state != ReaderState::patterns)
                continue;
        }
        std::span<char> line = takeLineInPlace(lines);
        if (line.data() == nullptr) {
            readLine(lines);
            line = std::span<char>(lines.buffer.data(), static_cast<size_t>(lines.lineLength));
        }
        ++set.lineNumber;
        if (lines.lineTooLong)
            fatalError(
                ("Line longer than " + std::to_string(maximumLineLength) + " characters").c_str(),
                set.lineNumber);
        if (line.empty())
            continue;
        std::span<char> text = trimLine(line);
        if (text.empty())
            continue;
        const bool keywordLine = state == ReaderState::expectKeyword;
        if (keywordLine) {
            const std::optional<int> match =
                matchKeyword(std::string_view(text.data(), text.size()));
            if (!match)
                fatalError("Unknown keyword", set.lineNumber);
            section = *match;
            // The keyword and the one character after it, whatever it is, leave the argument.
            const size_t skip = tstKeywords[section].size() + 1;
            text = text.size() > skip ? text.subspan(skip) : text.subspan(text.size());
        }
        state = handleSectionLine(set, text, section, keywordLine, bytesLeft(lines));
        if (state == ReaderState::stopped)
            break;
    }
    requireDeclaredVectors(set, state);
    completeTable(set);
    if (results && state == ReaderState::stopped)
        readResultSections(set, lines);
    return set;
}

PatternSet& readText(PatternSet& set, std::string_view text, bool quiet, bool results) {
    progressBegin("Reading test patterns ", quiet);
    LineReader lines = textLineReader(text);
    readLines(set, lines, results);
    progressDone(quiet);
    return set;
}

PatternSet& readFile(PatternSet& set, const std::string& path, bool quiet, bool results) {
    progressBegin("Reading test patterns ", quiet);
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    struct stat status {};
    // A folder opens on some systems but holds no text.
    if (!file || fstat(fileno(file.get()), &status) != 0 || S_ISDIR(status.st_mode))
        throw TstError{-1, false, -1, "Can't open file : " + path + "\n"};
    LineReader lines = openLineReader(file.get(), path);
    readLines(set, lines, results);
    progressDone(quiet);
    return set;
}

} // namespace

PatternSet primedPatternSet(int32_t inputCount, int32_t outputCount) {
    PatternSet set;
    set.inputCount = inputCount;
    set.outputCount = outputCount;
    set.width = -1;
    set.extraCount = 0;
    return set;
}

std::optional<int> matchKeyword(std::string_view line) {
    for (size_t i = 0; i < tstKeywords.size(); ++i)
        if (line.starts_with(tstKeywords[i]))
            return static_cast<int>(i);
    return std::nullopt;
}

bool checkBitString(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c == '0' || c == '1'; });
}

bool checkVector(PatternSet& set, std::span<char> line) {
    return checkVectorLine(set, line);
}

ReaderState storeVector(PatternSet& set, std::span<char> line, uint64_t bytesAfter) {
    if (!checkVectorLine(set, line))
        fatalError("Bad input vector", set.lineNumber);
    allocateOrFail(true, vectorsFailed, [&] {
        if (!set.vectors) {
            // Rows are added as lines arrive; reserve no more than the rest of the text can
            // hold, so a declared count alone never decides the memory taken.
            set.vectors.emplace(0, static_cast<size_t>(set.width), '\0');
            const uint64_t declared = static_cast<uint64_t>(set.vectorCount) + 1;
            const uint64_t fitting = bytesAfter == UINT64_MAX
                                         ? 0
                                         : bytesAfter / (static_cast<uint64_t>(set.width) + 1) + 2;
            set.vectors->reserve(static_cast<size_t>(std::min(declared, fitting)));
        }
        storeRow(set, line);
    });
    ++set.vectorIndex;
    return set.vectorIndex < set.vectorCount ? ReaderState::patterns : ReaderState::expectKeyword;
}

ReaderState handleSectionLine(PatternSet& set, std::span<char> text, int section, bool keywordLine,
                              uint64_t bytesAfter) {
    if (section != set.lastSection || (section == sectionPatterns && keywordLine))
        set.vectorIndex = 0;
    const std::string_view argument(text.data(), text.size());
    ReaderState next = ReaderState::expectKeyword;
    switch (section) {
    case sectionVectors:
        handleVectorCount(set, argument);
        break;
    case sectionGenerator:
        set.lfsrBlock = LfsrBlock::generator;
        break;
    case sectionAnalyzer:
        set.lfsrBlock = LfsrBlock::analyzer;
        break;
    case sectionInitialState:
        storeBits(set, argument, "Bad initial state polynomial ", set.generatorInitialState,
                  set.analyzerInitialState);
        break;
    case sectionPolynomial:
        storeBits(set, argument, "Bad feedback polynomial ", set.generatorPolynomial,
                  set.analyzerPolynomial);
        break;
    case sectionSignature:
        if (!checkBitString(argument))
            fatalError("Bad signature ", set.lineNumber);
        set.signature = std::string(argument);
        break;
    case sectionPatterns:
        next = keywordLine ? ReaderState::patterns : storeVector(set, text, bytesAfter);
        break;
    default:
        next = ReaderState::stopped;
        break;
    }
    set.lastSection = section;
    return next;
}

PatternSet& readTstText(PatternSet& set, std::string_view text, bool quiet) {
    return readText(set, text, quiet, false);
}

PatternSet& readTstFile(PatternSet& set, const std::string& path, bool quiet) {
    return readFile(set, path, quiet, false);
}

PatternSet& readTstResultText(PatternSet& set, std::string_view text, bool quiet) {
    return readText(set, text, quiet, true);
}

PatternSet& readTstResultFile(PatternSet& set, const std::string& path, bool quiet) {
    return readFile(set, path, quiet, true);
}
