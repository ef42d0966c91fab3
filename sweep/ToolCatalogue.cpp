/*
 * Learns about circuits, defect cells, inputs and boards by running kerbittest and reading its
 * text. The free functions parse one listing each and skip lines that do not have the expected
 * shape, so headings need no special handling. The ToolCatalogue methods run the tool, check its
 * exit status and pass the output to the matching parser; on failure they return none with the
 * command and the tool's first error line.
 */
#include "ToolCatalogue.h"

#include "ChildProcess.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

// Dropping a trailing '\r' lets the exact end-of-line test in parseDeviceListing hold for CRLF
// text as well.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

// A decimal number at the start of the text after at most one blank, and where it ends.
std::optional<int> leadingNumber(const std::string& text, std::size_t& end) {
    // One blank is allowed because "%2d" pads the numbers below 10. After two blanks no digit
    // follows, and the line gives no number.
    std::size_t start = text.rfind(' ', 0) == 0 ? 1 : 0;
    end = start;
    // Six digits at most keep stoi in range. A seventh digit stays at `end`, where the callers
    // expect a separator or the end of the line, so they refuse the row instead of using a cut
    // number.
    while (end < text.size() && end - start < 6 &&
           std::isdigit(static_cast<unsigned char>(text[end]))) {
        ++end;
    }
    if (end == start) {
        return std::nullopt;
    }
    return std::stoi(text.substr(start, end - start));
}

// Only the first line of the error output is used, which keeps the message on one line.
std::string describeFailure(const std::string& what, const CapturedRun& run) {
    std::string text = what + " failed (exit " + std::to_string(run.status) + ")";
    const std::string firstError = run.errors.substr(0, run.errors.find('\n'));
    if (!firstError.empty()) {
        text += ": " + firstError;
    }
    return text;
}

} // namespace

// Rows "%2d %-7s %s": number, name, description.
std::vector<CircuitInfo> parseCircuitListing(const std::string& text) {
    std::vector<CircuitInfo> circuits;
    for (const std::string& line : linesOf(text)) {
        std::size_t end = 0;
        const std::optional<int> number = leadingNumber(line, end);
        // Exactly one space must follow the number, then the name. In " 9 NA2     NAND(A,B)" the
        // number ends at index 2, the name starts at 3 and stops at the next blank.
        if (number && end < line.size() && line[end] == ' ' && end + 1 < line.size() &&
            line[end + 1] != ' ') {
            const std::string rest = line.substr(end + 1);
            circuits.push_back({*number, rest.substr(0, rest.find_first_of(" \t"))});
        }
    }
    return circuits;
}

// Rows "%2d\t%s": cell number, defect name.
std::vector<int> parseDefectListing(const std::string& text) {
    std::vector<int> cells;
    for (const std::string& line : linesOf(text)) {
        std::size_t end = 0;
        const std::optional<int> number = leadingNumber(line, end);
        // The tab tells a defect row from a circuit row, which has a space there.
        if (number && end < line.size() && line[end] == '\t') {
            cells.push_back(*number);
        }
    }
    return cells;
}

// Counts lines that are "Kerbit" and digits, nothing else. The test for a blank is needed because
// leadingNumber would skip one and accept "Kerbit 1".
int parseDeviceListing(const std::string& text) {
    int count = 0;
    for (const std::string& line : linesOf(text)) {
        std::size_t end = 0;
        const std::string index = line.rfind("Kerbit", 0) == 0 ? line.substr(6) : "";
        count +=
            !index.empty() && index[0] != ' ' && leadingNumber(index, end) && end == index.size();
    }
    return count;
}

// "STAT#   63 Nods,   7 Vars,   2 Grps,   5 Inps, ...".
std::optional<int> parseAgModelInputs(const std::string& text) {
    for (const std::string& line : linesOf(text)) {
        const std::size_t inputs = line.find(" Inps,");
        if (line.rfind("STAT#", 0) != 0 || inputs == std::string::npos) {
            continue;
        }
        // Walks back over the digits before " Inps,". In "   5 Inps," it stops at the blank before
        // the 5. With no digits there, start equals inputs and the search goes on with the next
        // line.
        const std::size_t start = line.find_last_not_of("0123456789", inputs - 1) + 1;
        if (start < inputs) {
            return std::stoi(line.substr(start, inputs - start));
        }
    }
    return std::nullopt;
}

std::optional<std::vector<CircuitInfo>> ToolCatalogue::circuits(std::string& error) const {
    const CapturedRun run = runCaptured({kerbittest, "-list"});
    std::vector<CircuitInfo> circuits = parseCircuitListing(run.output);
    // An empty list counts as a failure even after exit 0.
    if (run.status != 0 || circuits.empty()) {
        error = describeFailure(kerbittest + " -list", run);
        return std::nullopt;
    }
    return circuits;
}

std::optional<std::vector<int>> ToolCatalogue::defects(int circuit, bool safOnly,
                                                       std::string& error) const {
    std::vector<std::string> argv{kerbittest, "-list", "-circuit", std::to_string(circuit)};
    if (safOnly) {
        argv.push_back("-saf_defects");
    }
    const CapturedRun run = runCaptured(argv);
    // Unlike circuits(), an empty list is a valid answer here.
    if (run.status != 0) {
        error = describeFailure(kerbittest + " -list -circuit " + std::to_string(circuit), run);
        return std::nullopt;
    }
    return parseDefectListing(run.output);
}

std::optional<int> ToolCatalogue::inputCount(int circuit, std::string& error) const {
    // The circuit number in the name keeps the models of different circuits apart.
    const std::string model = scratchFolder + "/.inputs-" + std::to_string(circuit) + ".agm";
    const CapturedRun run =
        runCaptured({kerbittest, "-agm", model, "-circuit", std::to_string(circuit), "-list"});
    std::ifstream file(model);
    std::stringstream text;
    text << file.rdbuf();
    // Removed before the result is judged, so that a failed run leaves no file either. A model
    // that was not written reads as empty text and ends as a failure below.
    unlink(model.c_str());
    const std::optional<int> inputs = parseAgModelInputs(text.str());
    if (run.status != 0 || !inputs) {
        error = describeFailure(kerbittest + " -agm", run);
        return std::nullopt;
    }
    return inputs;
}

std::optional<int> ToolCatalogue::boardCount(std::string& error) const {
    const CapturedRun run = runCaptured({kerbittest, "-devlist"});
    if (run.status != 0) {
        error = describeFailure(kerbittest + " -devlist", run);
        return std::nullopt;
    }
    // Zero boards with exit 0 is a result, not an error.
    return parseDeviceListing(run.output);
}
