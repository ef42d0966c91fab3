/*
 * Reads a whole result file in two stages over one LineReader. The vector reader takes the lines
 * up to the first result keyword, then a loop here hands keywords and content lines to
 * ResultSections, which checks them and stores them in the same TstResults. The line number in the
 * set runs on through both stages, so errors name the line in the file. A section must be started
 * before its content is passed on, and a table that comes last must be finished after the loop.
 */
#include "TstResults.h"

#include "LineReader.h"
#include "TstDiagnostics.h"
#include "TstError.h"
#include "TstKeywords.h"
#include "TstReader.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <sys/stat.h>

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

bool isFaultMark(char c) {
    return c == 'X' || c == '0' || c == '1' || c == '&';
}

class ResultSections {
  public:
    explicit ResultSections(TstResults& results) : results_(results), set_(results.set) {}

    void start(int section) {
        // Checked before finishTable, so a second .TABLE after too few rows is reported as given
        // twice, not as missing rows.
        if (seen_[static_cast<size_t>(section - sectionTable)])
            fatalError("Section given twice", set_.lineNumber);
        finishTable(set_.lineNumber);
        seen_[static_cast<size_t>(section - sectionTable)] = true;
        section_ = section;
        if (section == sectionTable)
            set_.faultTable.emplace();
    }

    void content(std::string_view line) {
        switch (section_) {
        case sectionTable:
            if (set_.faultTable->size() >= static_cast<size_t>(set_.vectorCount))
                fatalError("More fault table rows than vectors", set_.lineNumber);
            checkMarks(line, "Bad fault table row");
            set_.faultTable->emplace_back(line);
            break;
        case sectionFaults:
            if (set_.faultSummary)
                fatalError("Second fault summary row", set_.lineNumber);
            checkMarks(line, "Bad fault summary row");
            set_.faultSummary = std::string(line);
            break;
        default:
            if (results_.coverage)
                fatalError("Second coverage line", set_.lineNumber);
            results_.coverage = std::string(line);
            break;
        }
    }

    // A table's rows are complete when the next section starts or the file ends.
    void finishTable(int32_t line) {
        if (section_ != sectionTable)
            return;
        if (set_.faultTable->size() < static_cast<size_t>(set_.vectorCount))
            fatalError("Missing fault table rows", line);
        // The layout of AllocCharTable: one empty row after the last.
        set_.faultTable->emplace_back(static_cast<size_t>(set_.faultCount), '\0');
        section_ = -1;
    }

  private:
    void checkMarks(std::string_view line, const char* message) {
        if (!std::all_of(line.begin(), line.end(), isFaultMark))
            fatalError(message, set_.lineNumber);
        // The first row of marks, from table or summary, fixes the count for the rest: after X1 a
        // summary 1XX is refused. The flag makes this independent of the count the set came in
        // with.
        if (!haveCount_) {
            set_.faultCount = static_cast<int32_t>(line.size());
            haveCount_ = true;
        } else if (line.size() != static_cast<size_t>(set_.faultCount)) {
            fatalError(message, set_.lineNumber);
        }
    }

    TstResults& results_;
    PatternSet& set_;
    std::array<bool, 3> seen_{};
    int section_ = -1;
    bool haveCount_ = false;
};

TstResults readResults(PatternSet set, LineReader& lines) {
    TstResults results{std::move(set), std::nullopt};
    PatternSet& read = readTstLines(results.set, lines);
    if (read.lastSection < sectionTable)
        return results; // the file ended before any result section
    ResultSections sections(results);
    // The vector reader has already consumed this keyword line, so its section is opened here by
    // hand.
    sections.start(read.lastSection);
    int32_t lastLine = read.lineNumber; // the last line that held anything
    while (!lines.endOfFile) {
        readLine(lines);
        ++read.lineNumber;
        std::span<char> text = trimLine(std::span<char>(lines.buffer.data(), lines.lineLength));
        if (text.empty())
            continue;
        lastLine = read.lineNumber;
        const std::string_view line(text.data(), text.size());
        if (line.starts_with('.')) {
            const std::optional<int> section = matchKeyword(line);
            // Keywords of the vector part, such as .PATTERNS, are refused once the results have
            // begun.
            if (!section || *section < sectionTable)
                fatalError("Unknown keyword", read.lineNumber);
            sections.start(*section);
            continue;
        }
        sections.content(line);
    }
    sections.finishTable(lastLine);
    return results;
}

} // namespace

TstResults readTstResultText(PatternSet set, std::string_view text) {
    LineReader lines = textLineReader(text);
    return readResults(std::move(set), lines);
}

TstResults readTstResultFile(PatternSet set, const std::string& path) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    struct stat status {};
    // On Linux fopen can open a directory for reading, so the type is checked too. The null test
    // comes first because fileno needs a real stream.
    if (!file || fstat(fileno(file.get()), &status) != 0 || S_ISDIR(status.st_mode))
        throw TstError{-1, false, -1, "Can't open file : " + path + "\n"};
    LineReader lines = openLineReader(file.get(), path);
    return readResults(std::move(set), lines);
}
