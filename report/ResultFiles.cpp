/*
 * Turns one or two result files into the input of a report for one circuit and defect selection.
 * Each file is opened once to get a clear system error, then parsed into a PatternSet, checked
 * against the circuit's column counts, and turned into detection rows per defect. When both
 * methods have a file, their input vectors must agree, because the report keeps a single list of
 * inputs for both. The first mismatch found ends the reading with an exception.
 */
#include "ResultFiles.h"

#include "Catalogue.h"
#include "CircuitCheck.h"
#include "PatternSet.h"
#include "ReportError.h"
#include "TstError.h"
#include "TstReader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string quoted(const std::string& path) {
    return "'" + path + "'";
}

// The system's reason when the file cannot be read at all, which the reader does not keep.
void checkReadable(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw ReportError("cannot open " + quoted(path) + ": " + std::strerror(errno));
    // Opening a folder for reading succeeds, so its type has to be asked for separately. The
    // answer is kept in a variable so that the descriptor is closed before anything is thrown.
    struct stat status {};
    const bool folder = fstat(fd, &status) == 0 && S_ISDIR(status.st_mode);
    close(fd);
    if (folder)
        throw ReportError("cannot read " + quoted(path) + ": " + std::strerror(EISDIR));
}

// Device and inode number together identify a file, so two spellings of a path or a link to it
// compare equal. If either path cannot be examined, the answer is false.
bool sameFile(const std::string& a, const std::string& b) {
    struct stat first {}, second {};
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

std::string selectionText(int circuit, bool saf) {
    return "circuit " + std::to_string(circuit) + (saf ? " with --saf" : "");
}

// The lines of a file (a last line without its line end counts), or -1 when it cannot be read.
long lineCount(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return -1;
    long lines = 0;
    // Starting from a line end makes an empty file count 0 lines. For "a", line end, "b" the loop
    // counts 1 and the unfinished last line adds 1, giving 2.
    int last = '\n';
    for (int c; (c = std::getc(file)) != EOF; last = c)
        lines += c == '\n';
    std::fclose(file);
    return lines + (last != '\n');
}

// The reader's message as one line: "FILE:LINE: what".
std::string readerMessage(const std::string& path, const TstError& error) {
    std::string_view text = error.text;
    while (!text.empty() && (text.front() == '\n'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == '\n' || text.back() == '!'))
        text.remove_suffix(1);
    // With a line number, the reader's own prefix up to the first ": " is cut, since the path and
    // line are put in front again below.
    if (error.line >= 0) {
        const size_t colon = text.find(": ");
        if (colon != std::string_view::npos)
            text.remove_prefix(colon + 2);
        // The reader counts the end of the file as the line after the last; say it as it is.
        const long lines = lineCount(path);
        if (lines >= 0 && error.line > lines)
            return quoted(path) + ": at the end of the file (after line " +
                   std::to_string(lines) + "): " + std::string(text);
        return quoted(path) + ":" + std::to_string(error.line) + ": " + std::string(text);
    }
    if (text.starts_with("Can't open file"))
        return "cannot open " + quoted(path);
    return quoted(path) + ": " + std::string(text);
}

void checkColumns(const std::string& path, int circuit, bool saf, int columns) {
    const int expected = selectedCellCount(circuit, selectionMask(saf));
    if (columns == expected)
        return;
    std::string message = quoted(path) + ": " + std::to_string(columns) + " fault table columns, but " +
                          selectionText(circuit, saf) + " tests " + std::to_string(expected) +
                          " defects";
    // Tries the opposite selection to offer a hint. Circuit 11 tests 9 defects, or 6 with --saf,
    // so a file of 6 columns read without --saf gets "(--saf would fit)".
    if (columns == selectedCellCount(circuit, selectionMask(!saf)))
        message += saf ? " (without --saf it would fit)" : " (--saf would fit)";
    throw ReportError(message);
}

} // namespace

MethodResults readResultFile(int circuit, bool saf, const std::string& path,
                             std::vector<std::string>& inputs) {
    // The circuit number indexes the table directly, so the caller must pass a valid one.
    const Circuit& entry = circuitTable[circuit];
    PatternSet set = primedPatternSet(entry.inputCount, entry.outputCount);
    // Must come before the reader, whose error would not carry the system's reason.
    checkReadable(path);
    try {
        readTstResultFile(set, path, true);
    } catch (const TstError& error) {
        throw ReportError(readerMessage(path, error));
    }
    const int tested = selectedCellCount(circuit, selectionMask(saf));
    // With no vectors there are no columns to compare. The width covers inputs and outputs, so the
    // output count is the difference: "000H" gives 3 and 1, where circuit 11 needs 2 and 1.
    if (set.vectorCount > 0 &&
        (set.inputCount != entry.inputCount || set.width != entry.inputCount + entry.outputCount))
        throw ReportError(quoted(path) + ": vectors with " + std::to_string(set.inputCount) +
                          " input and " + std::to_string(set.width - set.inputCount) +
                          " output columns; circuit " + std::to_string(circuit) + " needs " +
                          std::to_string(entry.inputCount) + " and " +
                          std::to_string(entry.outputCount));
    // A file without a table is accepted when the selection tests no defects at all, as for
    // circuit 17 with --saf.
    if (tested > 0 && !set.faultTable)
        throw ReportError(
            quoted(path) + ": no .TABLE section, but " + selectionText(circuit, saf) + " tests " +
            std::to_string(tested) + " defects (is it a result of kerbittest -circuit " +
            std::to_string(circuit) + (saf ? " -saf_defects" : " -all_defects") + "?)");
    // Once this passes, the column count equals tested, which the loops below rely on when they
    // index table rows by defect.
    if (set.faultTable || set.faultSummary)
        checkColumns(path, circuit, saf, set.faultCount);

    MethodResults results;
    results.path = path;
    // The reader has checked the file's coverage line against its summary.
    if (set.faultSummary && set.faultCount > 0) {
        std::string line = coverageLine(*set.faultSummary, set.faultCount);
        line.pop_back(); // its line end
        results.coverageLine = line;
    }
    const auto vectorCount = static_cast<size_t>(set.vectorCount);
    // The file's table has a row per vector, while detected has a row per defect, so the loop
    // below swaps the two. Rows X1XXXXXXX and XXXXXXXX1 become {1, 0} for defect index 1 and {0,
    // 1} for index 8.
    results.detected.assign(static_cast<size_t>(tested), std::vector<uint8_t>(vectorCount, 0));
    inputs.clear();
    for (size_t v = 0; v < vectorCount; ++v) {
        const std::string_view text = rowText((*set.vectors)[v]);
        results.vectorTexts.emplace_back(text);
        // A row's text starts with its input columns: for circuit 11, "110" gives the input "11".
        inputs.emplace_back(text.substr(0, static_cast<size_t>(entry.inputCount)));
        if (set.faultTable)
            for (size_t d = 0; d < static_cast<size_t>(tested); ++d)
                results.detected[d][v] = (*set.faultTable)[v][d] != 'X';
    }
    // The summary is the merge of the table's columns; a file edited by hand may disagree.
    if (set.faultTable && set.faultSummary) {
        // The merge starts from 'X', so a column without detections must be 'X' in the summary
        // too. The message counts columns from 1.
        for (int d = 0; d < tested; ++d) {
            char merged = 'X';
            for (size_t v = 0; v < vectorCount; ++v)
                merged = mergeFaultMark(merged, (*set.faultTable)[v][static_cast<size_t>(d)]);
            if (merged != (*set.faultSummary)[static_cast<size_t>(d)])
                throw ReportError(quoted(path) + ": .FAULTS does not match .TABLE in column " +
                                  std::to_string(d + 1));
        }
    }
    return results;
}

ReportInput readResultFiles(int circuit, bool saf, const ResultPaths& paths) {
    ReportInput input;
    input.circuit = circuit;
    input.saf = saf;
    input.cells = testedCells(circuit, saf);
    // Indexed by Method, as input.results is, so voltage and current must be 0 and 1.
    std::vector<std::string> inputs[2];
    if (paths.voltage)
        input.results[voltage] = readResultFile(circuit, saf, *paths.voltage, inputs[voltage]);
    if (paths.current)
        input.results[current] = readResultFile(circuit, saf, *paths.current, inputs[current]);
    // Runs after both files are read, so a malformed current file is reported before a wrong
    // function in the voltage file.
    if (paths.voltage)
        checkReferenceOutputs(circuit, *paths.voltage, input.results[voltage]->vectorTexts);
    if (paths.voltage && paths.current && sameFile(*paths.voltage, *paths.current))
        input.warnings.push_back(quoted(*paths.voltage) + " and " + quoted(*paths.current) +
                                 " are the same file, given for both methods");
    // Only the input columns are compared here; output columns that differ between the two files
    // do not cause a refusal.
    if (paths.voltage && paths.current && inputs[voltage] != inputs[current]) {
        const std::string both = quoted(*paths.voltage) + " and " + quoted(*paths.current);
        if (inputs[voltage].size() != inputs[current].size())
            throw ReportError(both +
                              " hold different vectors: " + std::to_string(inputs[voltage].size()) +
                              " and " + std::to_string(inputs[current].size()) + " vectors");
        size_t v = 0;
        // Needs no end check: the lists have equal length and are not equal, so some vector
        // differs.
        while (inputs[voltage][v] == inputs[current][v])
            ++v;
        throw ReportError(both + " hold different vectors: vector " + std::to_string(v + 1) + " is " +
                          inputs[voltage][v] + " and " + inputs[current][v]);
    }
    // With both files given the two lists are equal by now, so either would do. The local array is
    // not used after this move.
    input.inputs = std::move(paths.voltage ? inputs[voltage] : inputs[current]);
    return input;
}
