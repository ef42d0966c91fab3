/*
 * Turns a file about one cell into an ObservedRun, one input byte and one observed byte per vector
 * in the order of the file. Result files pass through readResult, which parses them and checks
 * their shape against the circuit table before outputs or a fault table column are taken. Printed
 * verify text is parsed line by line instead, with its header and rows checked as they come.
 * readVerdictRun looks at the content to pick between the column and the printed rows. Refusals
 * leave as ObservationError, and a TstError from the reader is turned into one on the way.
 */
#include "Observations.h"

#include "Catalogue.h"
#include "PatternSet.h"
#include "TstError.h"
#include "TstReader.h"

#include <fstream>
#include <sstream>
#include <string_view>

namespace {

// Being noreturn, it lets callers go on below a failed check without a return: in readMarks the
// mask is set on whichever path continues.
[[noreturn]] void refuse(const std::string& path, const std::string& why) {
    throw ObservationError{path + ": " + why};
}

} // namespace

// The reader's message as one line: "FILE:LINE: what".
std::string tstErrorMessage(const std::string& path, const TstError& error) {
    // A view into the error's own text: trimming moves its ends only, and the returned strings are
    // copies.
    std::string_view text = error.text;
    while (!text.empty() && text.front() == '\n') {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '!')) {
        text.remove_suffix(1);
    }
    // Tested before the line number, so that a file that cannot be opened is told in the same
    // words as in readWhole, with no line.
    if (text.starts_with("Can't open file")) {
        return "cannot open " + path;
    }
    if (error.line >= 0) {
        // What stands before the first ": " is dropped, as path and line take its place. A text
        // without one is kept whole.
        const size_t colon = text.find(": ");
        if (colon != std::string_view::npos) {
            text.remove_prefix(colon + 2);
        }
        return path + ":" + std::to_string(error.line) + ": " + std::string(text);
    }
    return path + ": " + std::string(text);
}

namespace {

std::string circuitText(int circuit) {
    return "circuit " + std::to_string(circuit) + " (" + circuitTable[circuit].name + ", " +
           std::to_string(circuitTable[circuit].inputCount) + " inputs, " +
           std::to_string(circuitTable[circuit].outputCount) + " outputs)";
}

// Reads a result file and passes it on only if it has vectors and the shape of `circuit`, so
// callers may cut rows by the circuit's counts. `circuit` must be a valid index of circuitTable.
PatternSet readResult(const std::string& path, int circuit) {
    const Circuit& record = circuitTable[circuit];
    // Primed for any shape, so that a file of another circuit is told as such.
    PatternSet set = primedPatternSet(-1, -1);
    try {
        readTstResultFile(set, path, true);
    } catch (const TstError& error) {
        throw ObservationError{tstErrorMessage(path, error)};
    }
    // Tested before the shape, so that a file without vectors is told as empty rather than as one
    // of another circuit.
    if (set.vectorCount == 0) {
        refuse(path, "holds no vectors");
    }
    // The width counts inputs and outputs together: 5 + 2 = 7 for circuit 16. A row of inputs
    // alone, such as "00" for circuit 11, has width 2 instead of 3 and is refused as having 0
    // outputs.
    if (set.inputCount != record.inputCount ||
        set.width != record.inputCount + record.outputCount) {
        refuse(path, "vectors of " + std::to_string(set.inputCount) + " inputs and " +
                         std::to_string(set.width - set.inputCount) + " outputs: not a result of " +
                         circuitText(circuit));
    }
    return set;
}

// The first character ends up in the highest bit, so "00011" gives 3 and the last character is bit
// 0. Anything but '1' counts as 0, and the byte holds eight characters at most.
uint8_t bits(std::string_view text) {
    unsigned byte = 0;
    for (char c : text) {
        byte = (byte << 1) | (c == '1' ? 1u : 0u);
    }
    return static_cast<uint8_t>(byte);
}

// The fault table has columns for the selected cells only, so a cell's column is the number of
// selected cells before it. In circuit 11 with all defects, cell 2 is in column 1: the reference
// cell is not counted.
int selectedBefore(int circuit, int cell, int mask) {
    int column = 0;
    for (int k = 0; k < cell; ++k) {
        column += isCellSelected(circuitTable[circuit].cells[k], mask) ? 1 : 0;
    }
    return column;
}

ObservedRun readMarks(const std::string& path, Method method, int circuit, int cell) {
    const PatternSet set = readResult(path, circuit);
    const Circuit& record = circuitTable[circuit];
    if (!set.faultTable) {
        refuse(path, "no fault table: not a result of defect testing (for a -table result use "
                     "--table)");
    }
    // The number of columns is what tells which defects were tested: for circuit 11, 9 means all
    // of them and 6 the stuck-at ones. The mask found here must be the one the column is counted
    // with.
    const int all = selectedCellCount(circuit, defectStuckAt | defectShort | defectOpen);
    const int saf = selectedCellCount(circuit, defectStuckAt);
    int mask = 0;
    if (set.faultCount == all) {
        mask = defectStuckAt | defectShort | defectOpen;
    } else if (set.faultCount == saf) {
        mask = defectStuckAt;
    } else {
        refuse(path, std::to_string(set.faultCount) + " fault table columns, but " +
                         circuitText(circuit) + " has " + std::to_string(all) + " defects (" +
                         std::to_string(saf) + " stuck-at): not a result of this circuit");
    }
    // Without this check cell 0 would get column 0, which belongs to the first selected cell.
    if (cell == 0) {
        refuse(path, "cell 0 is the reference cell, which defect testing compares with: it has "
                     "no column");
    }
    // For a cell outside the mask, selectedBefore would still return a number, but of a column
    // that is not this cell's.
    if (!isCellSelected(record.cells[cell], mask)) {
        refuse(path, "cell " + std::to_string(cell) +
                         " has no column (the file holds the stuck-at defects only)");
    }
    const auto column = static_cast<size_t>(selectedBefore(circuit, cell, mask));
    ObservedRun run;
    run.path = path;
    run.method = method;
    run.form = RunForm::marks;
    for (int v = 0; v < set.vectorCount; ++v) {
        const std::string_view text = rowText((*set.vectors)[static_cast<size_t>(v)]);
        run.inputs.push_back(bits(text.substr(0, static_cast<size_t>(record.inputCount))));
        // An 'X' in the cell's column means that the vector showed no difference, and any other
        // character that it did.
        run.observed.push_back((*set.faultTable)[static_cast<size_t>(v)][column] == 'X' ? 0 : 1);
    }
    return run;
}

std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw ObservationError{"cannot open " + path};
    }
    std::ostringstream text;
    // An empty file inserts nothing, which sets the fail bit of `text` and not of `in`, so it
    // comes back as an empty string.
    text << in.rdbuf();
    if (in.bad()) {
        throw ObservationError{"cannot read " + path};
    }
    return text.str();
}

// A verify row: the input bits, three blanks, then the verdicts, each followed by a tab.
bool isVerifyRow(std::string_view line) {
    // The first three blanks must end the input bits, and at least one bit must precede them. Only
    // the first verdict is looked at here; parseVerifyOutput counts them.
    const size_t blanks = line.find("   ");
    if (blanks == std::string_view::npos || blanks == 0) {
        return false;
    }
    for (size_t k = 0; k < blanks; ++k) {
        if (line[k] != '0' && line[k] != '1') {
            return false;
        }
    }
    const std::string_view rest = line.substr(blanks + 3);
    return rest.starts_with("Fail\t") || rest.starts_with("OK  \t") || rest.starts_with("Pass\t");
}

} // namespace

const char* methodName(Method method) {
    // The words are also the option names: parseVerifyOutput puts "--" before them in its message.
    return method == Method::voltage ? "voltage" : "current";
}

const char* formName(RunForm form) {
    switch (form) {
    case RunForm::outputs:
        return "outputs";
    case RunForm::marks:
        return "fault marks";
    default:
        return "verdicts";
    }
}

ObservedRun readTableRun(const std::string& path, int circuit) {
    const PatternSet set = readResult(path, circuit);
    // Results with a fault table belong to readMarks, which in turn refuses those without one, so
    // no file is taken by both.
    if (set.faultTable) {
        refuse(path, "holds a fault table: a result of defect testing, to be given as --voltage "
                     "or --current");
    }
    const Circuit& record = circuitTable[circuit];
    ObservedRun run;
    run.path = path;
    run.form = RunForm::outputs;
    for (int v = 0; v < set.vectorCount; ++v) {
        const std::string_view text = rowText((*set.vectors)[static_cast<size_t>(v)]);
        run.inputs.push_back(bits(text.substr(0, static_cast<size_t>(record.inputCount))));
        // The truth table writes the measured outputs Y0 first.
        unsigned outputs = 0;
        // Output Yk goes to bit k, the reverse of the order of the inputs: Y0 = 0 and Y1 = 1 give
        // 2.
        for (int k = 0; k < record.outputCount; ++k) {
            if (text[static_cast<size_t>(record.inputCount + k)] == '1') {
                outputs |= 1u << k;
            }
        }
        run.observed.push_back(static_cast<uint8_t>(outputs));
    }
    return run;
}

// The first telling line decides. Rows count as well as the header, since a quiet run prints no
// header, and text with neither, or none at all, is not verify output.
bool looksLikeVerifyOutput(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.starts_with("Verifying cell ") || isVerifyRow(line)) {
            return true;
        }
        if (line.starts_with(".")) {
            return false; // a TST keyword
        }
    }
    return false;
}

// The header is optional but must match the cell when present, while at least one row is required.
// Rows are appended in the order printed, and lines of other kinds are skipped yet counted, so
// that messages give the line's true number.
ObservedRun parseVerifyOutput(const std::string& path, const std::string& text, Method method,
                              int circuit, int cell) {
    const Circuit& record = circuitTable[circuit];
    ObservedRun run;
    run.path = path;
    run.method = method;
    run.form = RunForm::verdicts;
    std::istringstream lines(text);
    std::string line;
    int lineNumber = 0;
    bool methodChecked = false;
    while (std::getline(lines, line)) {
        ++lineNumber;
        const std::string where = path + ":" + std::to_string(lineNumber);
        if (line.starts_with("Verifying cell ")) {
            // "Verifying cell NA2 [A/B]": the circuit's name and the cell's catalogue name
            // (the tool says "reference" for the reference cell, which has none).
            const std::string expected =
                std::string("Verifying cell ") + record.name + " [" +
                (record.cells[cell].name ? record.cells[cell].name : "reference") + "]";
            // The whole line is compared, so another cell of the same circuit is refused too.
            if (line != expected) {
                throw ObservationError{where + ": '" + line + "' is not a -verify run of cell " +
                                       std::to_string(cell) + " of " + circuitText(circuit)};
            }
            continue;
        }
        if (!isVerifyRow(line)) {
            continue; // the tool's other lines: reading, device, progress
        }
        const size_t inputs = line.find("   ");
        if (static_cast<int>(inputs) != record.inputCount) {
            throw ObservationError{where + ": vectors of " + std::to_string(inputs) +
                                   " inputs: not a -verify run of " + circuitText(circuit)};
        }
        std::string_view rest = std::string_view(line).substr(inputs + 3);
        std::vector<std::string_view> verdicts;
        // Each verdict takes four characters and a tab. In "OK  \tFail\t\t[ ref=00" two are taken,
        // and the second tab in a row ends the loop before the trailing text.
        while (rest.size() >= 5 && rest[4] == '\t' &&
               (rest.starts_with("Fail") || rest.starts_with("OK  ") || rest.starts_with("Pass"))) {
            verdicts.push_back(rest.substr(0, 4));
            rest.remove_prefix(5);
        }
        // With several outputs the number of verdicts tells the methods apart; with one output
        // only the words can, "Pass" being of a current run and "OK" of a voltage run. A single
        // "Fail" for a one-output circuit fits both and is taken as `method` says.
        const bool current = verdicts.size() == 1 && record.outputCount > 1;
        const bool anyPass = std::string_view(line).find("Pass\t") != std::string_view::npos;
        const bool anyOk = std::string_view(line).find("OK  \t") != std::string_view::npos;
        const size_t expected =
            method == Method::current ? 1 : static_cast<size_t>(record.outputCount);
        if (verdicts.size() != expected || (method == Method::current && anyOk) ||
            (method == Method::voltage && (anyPass || current))) {
            throw ObservationError{where + ": a -verify row " +
                                   (method == Method::current ? std::string("without -bicm")
                                                              : std::string("of a -bicm run")) +
                                   ", but given as --" + methodName(method)};
        }
        methodChecked = true;
        unsigned differs = 0;
        // Voltage verdicts read Y(n-1) first.
        for (size_t k = 0; k < verdicts.size(); ++k) {
            // With two outputs "Fail" then "OK" sets bit 1 and gives 2. A current row has one
            // verdict, which lands in bit 0.
            if (verdicts[k] == "Fail") {
                differs |= 1u << (verdicts.size() - 1 - k);
            }
        }
        run.inputs.push_back(bits(std::string_view(line).substr(0, inputs)));
        run.observed.push_back(static_cast<uint8_t>(differs));
    }
    // A header alone does not count: only an accepted row sets the flag.
    if (!methodChecked) {
        refuse(path, "no -verify rows in it");
    }
    return run;
}

// The file is read whole to tell its kind, and a result file is then opened again by its own
// reader, so `path` must allow reading twice.
ObservedRun readVerdictRun(const std::string& path, Method method, int circuit, int cell) {
    std::string text = readWhole(path);
    if (looksLikeVerifyOutput(text)) {
        return parseVerifyOutput(path, text, method, circuit, cell);
    }
    return readMarks(path, method, circuit, cell);
}
