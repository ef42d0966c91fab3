#include "TstReader.h"

#include "Decimal.h"
#include "LineReader.h"
#include "TstDiagnostics.h"
#include "TstError.h"
#include "TstKeywords.h"
#include "TstResultReader.h"

#include <algorithm>
#include <cstdio>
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

size_t runLength(std::span<const char> line, size_t from, char a, char b) {
    size_t at = from;
    while (at < line.size() && (line[at] == a || line[at] == b))
        ++at;
    return at - from;
}

void convertLetters(std::span<char> letters, char low) {
    for (char& c : letters)
        c = c == low ? '0' : '1';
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
        set.vectors->resize(std::max(set.vectors->size(), static_cast<size_t>(set.vectorCount) + 1));
    });
}

// With `results`, the sections after the vectors are read too, else the read stops at them.
PatternSet& readLines(PatternSet& set, LineReader& lines, bool results) {
    ReaderState state = ReaderState::expectKeyword;
    int section = sectionVectors;
    while (!lines.endOfFile) {
        readLine(lines);
        ++set.lineNumber;
        if (lines.lineTooLong)
            fatalError(
                ("Line longer than " + std::to_string(maximumLineLength) + " characters").c_str(),
                set.lineNumber);
        if (lines.lineLength == 0)
            continue;
        std::span<char> text = trimLine(std::span<char>(lines.buffer.data(), lines.lineLength));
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
    const auto length = static_cast<int64_t>(line.size());
    if (length > std::numeric_limits<int32_t>::max())
        return false;
    if (set.width != -1 && length != set.width)
        return false;
    set.width = static_cast<int32_t>(length);

    const auto inputs = static_cast<int32_t>(runLength(line, 0, '0', '1'));
    if (set.inputCount != -1 && inputs < set.inputCount)
        return false;
    set.inputCount = set.extraCount > 0 ? inputs - set.extraCount : inputs;

    const size_t lowerFrom = static_cast<size_t>(inputs);
    const size_t lower = runLength(line, lowerFrom, 'l', 'h');
    convertLetters(line.subspan(lowerFrom, lower), 'l');

    const size_t upperFrom = lowerFrom + lower;
    const auto upper = static_cast<int32_t>(runLength(line, upperFrom, 'L', 'H'));
    // A run too short for the circuit's outputs is kept as written.
    if (set.outputCount == -1 || upper >= set.outputCount) {
        set.outputCount = upper;
        convertLetters(line.subspan(upperFrom, static_cast<size_t>(upper)), 'L');
    }
    return true;
}

ReaderState storeVector(PatternSet& set, std::span<char> line, uint64_t bytesAfter) {
    if (!checkVector(set, line))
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
        CharTable& rows = *set.vectors;
        const auto index = static_cast<size_t>(set.vectorIndex);
        // Every vector line is `width` long (checkVector), so it fills its row exactly.
        const std::string_view text(line.data(), line.size());
        if (index < rows.size())
            rows[index] = text;
        else
            rows.push_back(text);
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
