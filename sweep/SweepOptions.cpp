/*
 * Turns kerbitsweep's command line into a SweepOptions. One table of options feeds both parsing
 * and the help text, through the ProgramSpec that sweepProgram assembles. readSweepOptions takes
 * an already parsed line, checks each value's form first and the rules between options afterwards,
 * and throws UsageError at the first problem. parseSweepOptions runs the same path from raw
 * arguments and hands the problem back as text instead. Circuit numbers are checked here for form
 * only, not against the catalogue.
 */
#include "SweepOptions.h"

#include "OptionValues.h"

#include <algorithm>
#include <set>

namespace {

// An empty third field marks a plain flag; the others name the value they need. Each long name
// must match the string readSweepOptions passes to has() or value(), or the option would be
// accepted and then ignored.
const OptionSpec options[] = {
    {"circuits", 0, "LIST", "circuits to test: 0-17 (the default), 11,16, 0-3,11"},
    {"methods", 0, "LIST",
     "voltage, current or voltage,current (the default);\ncurrent testing is kerbittest's -bicm"},
    {"saf", 0, "", "stuck-at cells only (-saf_defects), not all defects"},
    {"vectors", 0, "FILE", "run every circuit with the vectors of this TST file"},
    {"exhaustive", 0, "", "run each circuit with all of its input combinations"},
    {"output", 0, "DIR", "campaign folder: results, console texts, journal"},
    {"chips", 0, "FILE", "name the chips: lines \"PATH NAME\" (/dev/kerbit3 lot4)"},
    {"pool", 0, "",
     "boards known to be alike share one campaign, results\nin DIR/; the journal names the "
     "board of each result"},
    {"add-chips", 0, "", "on a resume, boards new to the campaign join it"},
    {"list-chips", 0, "", "print the boards found, their paths and names; exit"},
    {"restart", 0, "", "start DIR's campaign over, also with other options"},
    {"stall-timeout", 0, "S",
     "a job silent for S seconds (default 60) beyond its\ncells' time has a hung board"},
    {"kerbitreport", 0, "PATH", "the kerbitreport to run (default: beside kerbitsweep)"},
    {"no-reports", 0, "", "write no reports and no index at the end"},
    {"quiet", 0, "", "print nothing but errors"},
};

constexpr std::string_view usage =
    "Usage: kerbitsweep [OPTION...] (--vectors FILE | --exhaustive) --output DIR\n"
    "  or:  kerbitsweep --list-chips [--chips FILE]\n"
    "Runs a characterisation campaign on every board at once: by default each board\n"
    "is a chip that runs the whole plan (every chosen circuit by each method), its\n"
    "results in DIR/CHIP/; with progress, a journal and resume.\n";

constexpr std::string_view epilogue =
    "Run again with the same DIR to resume: the remaining jobs of the chips present\n"
    "run; absent chips are named. A path names a board's place, not its chip:\n"
    "replugging may renumber the nodes.\n"
    "Exit status: 0 done, 1 failed or incomplete, 2 bad usage, 130/143 interrupted.\n"
    "\n"
    "Examples:\n"
    "  kerbitsweep --exhaustive --output lab/lot7\n"
    "  kerbitsweep --chips labels.txt --vectors v.tst --output lab/lot7\n"
    "  kerbitsim --boards 8 -- kerbitsweep --pool --vectors v.tst --output run1\n";

// Keeps the order given and drops repeats: "current,voltage,current" gives current, voltage. An
// empty word, as in "voltage,", matches neither name and throws, so the result holds at least one
// method.
std::vector<Method> parseMethods(const std::string& text) {
    std::vector<Method> methods;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        // Without a further comma the count is npos - start, which substr cuts back to the end of
        // the text.
        const std::string word = text.substr(start, comma - start);
        Method method;
        if (word == "voltage") {
            method = Method::voltage;
        } else if (word == "current") {
            method = Method::current;
        } else {
            throw UsageError("--methods: '" + word + "' is neither voltage nor current");
        }
        if (std::find(methods.begin(), methods.end(), method) == methods.end()) {
            methods.push_back(method);
        }
        if (comma == std::string::npos) {
            return methods;
        }
        start = comma + 1;
    }
}

} // namespace

// Splits at commas and collects into a set, which sorts and removes repeats: "0-2,1,5" inserts 0,
// 1, 2, then 1 again, then 5, and returns 0, 1, 2, 5. The first bad item ends the parse, even when
// earlier items were good.
std::optional<std::vector<int>> parseCircuitList(const std::string& text, std::string& error) {
    std::set<int> circuits;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        const std::string item = text.substr(start, comma - start);
        const std::size_t dash = item.find('-');
        // With no dash, substr(0, npos) is the whole item. In "-3" the dash is at 0, so the first
        // number is empty text and is refused. The upper bound keeps both ends within an int for
        // the casts below.
        const std::optional<long long> first = wholeNumber(item.substr(0, dash), 0, 999999999);
        const std::optional<long long> last =
            dash == std::string::npos ? first : wholeNumber(item.substr(dash + 1), 0, 999999999);
        if (!first || !last || *last < *first) {
            error = "--circuits: '" + item + "' is not a circuit number or a range such as 0-17";
            return std::nullopt;
        }
        // The stop at 256 keeps a range like 0-999999999 from filling memory. The end of such a
        // range is still inserted on its own: 5-300 gives 5 to 255 and 300, so chosenCircuits in
        // main.cpp has a number to refuse.
        for (long long circuit = *first; circuit <= *last && circuit < 256; ++circuit) {
            circuits.insert(int(circuit));
        }
        if (*last >= 256) {
            circuits.insert(int(*last)); // far past the catalogue; reported as unknown later
        }
        if (comma == std::string::npos) {
            return std::vector<int>(circuits.begin(), circuits.end());
        }
        start = comma + 1;
    }
}

ProgramSpec sweepProgram(std::string_view version) {
    return ProgramSpec{"kerbitsweep", version, options, usage, epilogue};
}

// The order of the checks decides which message appears when several things are wrong. Bad
// --methods or --stall-timeout text is refused even with --list-chips, whereas --circuits is
// looked at only after that early return.
SweepOptions readSweepOptions(const CommandLine& line) {
    SweepOptions options;
    if (!line.operands.empty()) {
        throw UsageError("unexpected argument '" + line.operands.front() + "'");
    }
    if (const std::string* text = line.value("methods")) {
        options.methods = parseMethods(*text);
    }
    options.selection = line.has("saf") ? Selection::saf : Selection::all;
    if (const std::string* text = line.value("stall-timeout")) {
        // The upper bound keeps the value within an int; anything above it gets the same message
        // as 0 or plain text.
        const auto seconds = wholeNumber(*text, 1, 1000000);
        if (!seconds) {
            throw UsageError("--stall-timeout: '" + *text +
                             "' is not a number of seconds (1 or more)");
        }
        options.stallSeconds = int(*seconds);
    }
    // The pointer tells a missing option (null) from an empty value ("--vectors="). vectorFile is
    // empty in both cases, so the checks below use the pointer.
    const std::string* vectors = line.value("vectors");
    options.vectorFile = vectors ? *vectors : "";
    options.exhaustive = line.has("exhaustive");
    options.outputFolder = line.value("output") ? *line.value("output") : "";
    options.kerbitreportPath = line.value("kerbitreport") ? *line.value("kerbitreport") : "";
    options.chipsFile = line.value("chips") ? *line.value("chips") : "";
    options.pool = line.has("pool");
    options.addChips = line.has("add-chips");
    options.listChips = line.has("list-chips");
    options.restart = line.has("restart");
    options.reports = !line.has("no-reports");
    options.quiet = line.has("quiet");
    // Checked before the --list-chips return because listing uses the labels too. An empty
    // chipsFile later means that no labels were given, so an empty name let through here would be
    // silently ignored.
    if (line.has("chips") && options.chipsFile.empty()) {
        throw UsageError("--chips: the file name is empty");
    }
    if (options.listChips) {
        return options; // needs neither vectors nor a folder
    }
    if (vectors && options.exhaustive) {
        throw UsageError("give either --vectors FILE or --exhaustive, not both");
    }
    if (!vectors && !options.exhaustive) {
        throw UsageError("no vectors: give --vectors FILE or --exhaustive");
    }
    if (vectors && vectors->empty()) {
        throw UsageError("--vectors: the file name is empty");
    }
    if (options.outputFolder.empty()) {
        throw UsageError("no campaign folder: give --output DIR");
    }
    // Left empty, circuits means the whole catalogue. A given text cannot produce that by
    // accident, since parseCircuitList returns at least one number or an error.
    if (const std::string* text = line.value("circuits")) {
        std::string error;
        const std::optional<std::vector<int>> circuits = parseCircuitList(*text, error);
        if (!circuits) {
            throw UsageError(error);
        }
        options.circuits = *circuits;
    }
    return options;
}

// Help and version are answered before readSweepOptions runs, so "--help" alone is not refused for
// lacking vectors and a folder. Only UsageError becomes a result of none; other exceptions pass
// through.
std::optional<SweepOptions> parseSweepOptions(const std::vector<std::string>& arguments,
                                              std::string& error) {
    const ProgramSpec program = sweepProgram("");
    try {
        const CommandLine line = parseCommandLine(program, arguments);
        if (line.help || line.version) {
            SweepOptions options;
            options.help = line.help;
            options.version = line.version;
            return options;
        }
        return readSweepOptions(line);
    } catch (const UsageError& usage) {
        error = usage.what();
        return std::nullopt;
    }
}

// These are the words parseMethods accepts. main.cpp also puts them into the settings that a
// resume compares with the stored ones, so changing a word affects existing campaigns.
std::string methodName(Method method) {
    return method == Method::voltage ? "voltage" : "current";
}

std::string selectionName(Selection selection) {
    return selection == Selection::all ? "all" : "saf";
}

std::string sweepUsage() {
    return helpText(sweepProgram(""));
}
