#include "SweepOptions.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <getopt.h>
#include <set>

namespace {

enum OptionId {
    optCircuits = 1000,
    optMethods,
    optSaf,
    optStallTimeout,
    optVectors,
    optExhaustive,
    optOutput,
    optKerbitreport,
    optChips,
    optPool,
    optAddChips,
    optListChips,
    optRestart,
    optNoReports,
    optQuiet,
    optHelp,
    optVersion,
};

const option longOptions[] = {
    {"circuits", required_argument, nullptr, optCircuits},
    {"methods", required_argument, nullptr, optMethods},
    {"saf", no_argument, nullptr, optSaf},
    {"stall-timeout", required_argument, nullptr, optStallTimeout},
    {"vectors", required_argument, nullptr, optVectors},
    {"exhaustive", no_argument, nullptr, optExhaustive},
    {"output", required_argument, nullptr, optOutput},
    {"chips", required_argument, nullptr, optChips},
    {"pool", no_argument, nullptr, optPool},
    {"add-chips", no_argument, nullptr, optAddChips},
    {"list-chips", no_argument, nullptr, optListChips},
    {"kerbitreport", required_argument, nullptr, optKerbitreport},
    {"restart", no_argument, nullptr, optRestart},
    {"no-reports", no_argument, nullptr, optNoReports},
    {"quiet", no_argument, nullptr, optQuiet},
    {"help", no_argument, nullptr, optHelp},
    {"version", no_argument, nullptr, optVersion},
    {nullptr, 0, nullptr, 0},
};

// A whole decimal number from 0 to INT_MAX, nothing else.
std::optional<int> wholeNumber(const std::string& text) {
    if (text.empty() || text.size() > 9 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    return std::atoi(text.c_str());
}

std::optional<std::vector<Method>> parseMethods(const std::string& text, std::string& error) {
    std::vector<Method> methods;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        const std::string word = text.substr(start, comma - start);
        Method method;
        if (word == "voltage") {
            method = Method::voltage;
        } else if (word == "current") {
            method = Method::current;
        } else {
            error = "--methods: '" + word + "' is neither voltage nor current";
            return std::nullopt;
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

std::optional<std::vector<int>> parseCircuitList(const std::string& text, std::string& error) {
    std::set<int> circuits;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        const std::string item = text.substr(start, comma - start);
        const std::size_t dash = item.find('-');
        const std::optional<int> first = wholeNumber(item.substr(0, dash));
        const std::optional<int> last =
            dash == std::string::npos ? first : wholeNumber(item.substr(dash + 1));
        if (!first || !last || *last < *first) {
            error = "--circuits: '" + item + "' is not a circuit number or a range such as 0-17";
            return std::nullopt;
        }
        for (int circuit = *first; circuit <= *last && circuit < 256; ++circuit) {
            circuits.insert(circuit);
        }
        if (*last >= 256) {
            circuits.insert(*last); // far past the catalogue; reported as unknown later
        }
        if (comma == std::string::npos) {
            return std::vector<int>(circuits.begin(), circuits.end());
        }
        start = comma + 1;
    }
}

std::optional<SweepOptions> parseSweepOptions(const std::vector<std::string>& arguments,
                                              std::string& error) {
    std::vector<std::string> words{"kerbitsweep"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    SweepOptions options;
    bool vectorsGiven = false;
    bool circuitsGiven = false;
    std::string circuitText;
    optind = 0; // a fresh scan each call, as the tests parse many command lines
    opterr = 0;
    for (;;) {
        const int id = getopt_long(int(argv.size() - 1), argv.data(), "+:", longOptions, nullptr);
        if (id == -1) {
            break;
        }
        const std::string value = optarg ? optarg : "";
        switch (id) {
        case optCircuits:
            circuitText = value;
            circuitsGiven = true;
            break;
        case optMethods: {
            std::optional<std::vector<Method>> methods = parseMethods(value, error);
            if (!methods) {
                return std::nullopt;
            }
            options.methods = *methods;
            break;
        }
        case optSaf:
            options.selection = Selection::saf;
            break;
        case optStallTimeout: {
            const std::optional<int> n = wholeNumber(value);
            if (!n || *n < 1) {
                error = "--stall-timeout: '" + value + "' is not a number of seconds (1 or more)";
                return std::nullopt;
            }
            options.stallSeconds = *n;
            break;
        }
        case optVectors:
            options.vectorFile = value;
            vectorsGiven = true;
            break;
        case optExhaustive:
            options.exhaustive = true;
            break;
        case optOutput:
            options.outputFolder = value;
            break;
        case optChips:
            options.chipsFile = value;
            break;
        case optPool:
            options.pool = true;
            break;
        case optAddChips:
            options.addChips = true;
            break;
        case optListChips:
            options.listChips = true;
            break;
        case optKerbitreport:
            options.kerbitreportPath = value;
            break;
        case optRestart:
            options.restart = true;
            break;
        case optNoReports:
            options.reports = false;
            break;
        case optQuiet:
            options.quiet = true;
            break;
        case optHelp:
            options.help = true;
            return options;
        case optVersion:
            options.version = true;
            return options;
        case ':':
            error = "option '" + words[std::size_t(optind - 1)] + "' needs a value";
            return std::nullopt;
        default:
            error = optopt > 0 && optopt < 256
                        ? std::string("unknown option '-") + char(optopt) + "'"
                        : "unknown option '" + words[std::size_t(optind - 1)] + "'";
            return std::nullopt;
        }
    }
    if (optind < int(argv.size() - 1)) {
        error = "unexpected argument '" + words[std::size_t(optind)] + "'";
        return std::nullopt;
    }
    if (options.listChips) {
        return options; // needs neither vectors nor a folder
    }
    if (vectorsGiven && options.exhaustive) {
        error = "give either --vectors FILE or --exhaustive, not both";
        return std::nullopt;
    }
    if (!vectorsGiven && !options.exhaustive) {
        error = "no vectors: give --vectors FILE or --exhaustive";
        return std::nullopt;
    }
    if (vectorsGiven && options.vectorFile.empty()) {
        error = "--vectors: the file name is empty";
        return std::nullopt;
    }
    if (options.outputFolder.empty()) {
        error = "no campaign folder: give --output DIR";
        return std::nullopt;
    }
    if (circuitsGiven) {
        std::optional<std::vector<int>> circuits = parseCircuitList(circuitText, error);
        if (!circuits) {
            return std::nullopt;
        }
        options.circuits = *circuits;
    }
    return options;
}

std::string methodName(Method method) {
    return method == Method::voltage ? "voltage" : "current";
}

std::string selectionName(Selection selection) {
    return selection == Selection::all ? "all" : "saf";
}

std::string sweepUsage() {
    return "Usage: kerbitsweep [OPTION...] (--vectors FILE | --exhaustive) --output DIR\n"
           "       kerbitsweep --list-chips [--chips FILE]\n"
           "Runs a characterisation campaign on every board at once: by default each board\n"
           "is a chip that runs the whole plan (every chosen circuit by each method), its\n"
           "results in DIR/CHIP/; with progress, a journal and resume.\n"
           "\n"
           "  --circuits LIST      circuits to test: 0-17 (the default), 11,16, 0-3,11\n"
           "  --methods LIST       voltage, current or voltage,current (the default);\n"
           "                       current testing is kerbittest's -bicm\n"
           "  --saf                stuck-at cells only (-saf_defects); default all defects\n"
           "  --vectors FILE       run every circuit with the vectors of this TST file\n"
           "  --exhaustive         run each circuit with all of its input combinations\n"
           "  --output DIR         campaign folder: results, console texts, journal\n"
           "  --chips FILE         name the chips: lines \"PATH NAME\" (/dev/kerbit3 lot4-07)\n"
           "  --pool               boards known to be alike share one campaign, results in\n"
           "                       DIR/; the journal names the board of each result\n"
           "  --add-chips          on a resume, boards new to the campaign join it\n"
           "  --list-chips         print the boards found, their paths and names; exit\n"
           "  --restart            start DIR's campaign over, also with other options\n"
           "  --stall-timeout S    a job silent for S seconds (default 60) beyond its\n"
           "                       cells' time has a hung board\n"
           "  --kerbitreport PATH  the kerbitreport to run (default: beside kerbitsweep)\n"
           "  --no-reports         write no reports and no index at the end\n"
           "  --quiet              print nothing but errors\n"
           "  --help               print this help and exit\n"
           "  --version            print the version and exit\n"
           "\n"
           "Run again with the same DIR to resume: the remaining jobs of the chips present\n"
           "run; absent chips are named. A path names a board's place, not its chip:\n"
           "replugging may renumber the nodes.\n"
           "Exit status: 0 done, 1 failed or incomplete, 2 bad usage, 130/143 interrupted.\n"
           "\n"
           "Examples:\n"
           "  kerbitsweep --exhaustive --output lab/lot7\n"
           "  kerbitsweep --chips labels.txt --vectors v.tst --output lab/lot7\n"
           "  kerbitsim --boards 8 -- kerbitsweep --pool --vectors v.tst --output run1\n";
}
