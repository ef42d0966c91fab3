#include "ToolCatalogue.h"

#include "ChildProcess.h"

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <unistd.h>

namespace {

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

std::string describeFailure(const std::string& what, const CapturedRun& run) {
    std::string text = what + " failed (exit " + std::to_string(run.status) + ")";
    const std::string firstError = run.errors.substr(0, run.errors.find('\n'));
    if (!firstError.empty()) {
        text += ": " + firstError;
    }
    return text;
}

} // namespace

std::vector<CircuitInfo> parseCircuitListing(const std::string& text) {
    static const std::regex row(R"(^ ?(\d+) (\S+)\s.*$)");
    std::vector<CircuitInfo> circuits;
    for (const std::string& line : linesOf(text)) {
        std::smatch match;
        if (std::regex_match(line, match, row)) {
            circuits.push_back({std::stoi(match[1]), match[2]});
        }
    }
    return circuits;
}

std::vector<int> parseDefectListing(const std::string& text) {
    static const std::regex row(R"(^ ?(\d+)\t.*$)");
    std::vector<int> cells;
    for (const std::string& line : linesOf(text)) {
        std::smatch match;
        if (std::regex_match(line, match, row)) {
            cells.push_back(std::stoi(match[1]));
        }
    }
    return cells;
}

int parseDeviceListing(const std::string& text) {
    static const std::regex row(R"(^Kerbit\d+$)");
    int count = 0;
    for (const std::string& line : linesOf(text)) {
        count += std::regex_match(line, row) ? 1 : 0;
    }
    return count;
}

std::optional<int> parseAgModelInputs(const std::string& text) {
    static const std::regex stat(R"(^STAT#.*\s(\d+) Inps,)");
    for (const std::string& line : linesOf(text)) {
        std::smatch match;
        if (std::regex_search(line, match, stat)) {
            return std::stoi(match[1]);
        }
    }
    return std::nullopt;
}

std::optional<std::vector<CircuitInfo>> ToolCatalogue::circuits(std::string& error) const {
    const CapturedRun run = runCaptured({kerbittest, "-list"});
    std::vector<CircuitInfo> circuits = parseCircuitListing(run.output);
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
    if (run.status != 0) {
        error = describeFailure(kerbittest + " -list -circuit " + std::to_string(circuit), run);
        return std::nullopt;
    }
    return parseDefectListing(run.output);
}

std::optional<int> ToolCatalogue::inputCount(int circuit, std::string& error) const {
    const std::string model = scratchFolder + "/.inputs-" + std::to_string(circuit) + ".agm";
    const CapturedRun run =
        runCaptured({kerbittest, "-agm", model, "-circuit", std::to_string(circuit), "-list"});
    std::ifstream file(model);
    std::stringstream text;
    text << file.rdbuf();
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
    return parseDeviceListing(run.output);
}
