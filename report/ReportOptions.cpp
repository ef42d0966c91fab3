#include "ReportOptions.h"

#include "Catalogue.h"
#include "ReportError.h"

#include <getopt.h>

#include <charconv>
#include <cmath>
#include <set>

namespace {

enum OptionId : int {
    optCircuit = 'c',
    optSaf = 's',
    optVoltage = 'V',
    optCurrent = 'I',
    optOutput = 'o',
    optPredict = 'p',
    optParam = 'P',
    optQuiet = 'q',
    optHelp = 'h',
    optVersion = 'v',
    optSubsetTime = 256,
    optCompare,
    optMethod,
    optCampaign,
};

const option longOptions[] = {
    {"circuit", required_argument, nullptr, optCircuit},
    {"saf", no_argument, nullptr, optSaf},
    {"voltage", required_argument, nullptr, optVoltage},
    {"current", required_argument, nullptr, optCurrent},
    {"output", required_argument, nullptr, optOutput},
    {"predict", no_argument, nullptr, optPredict},
    {"param", required_argument, nullptr, optParam},
    {"subset-time", required_argument, nullptr, optSubsetTime},
    {"compare", no_argument, nullptr, optCompare},
    {"method", required_argument, nullptr, optMethod},
    {"campaign", required_argument, nullptr, optCampaign},
    {"quiet", no_argument, nullptr, optQuiet},
    {"help", no_argument, nullptr, optHelp},
    {"version", no_argument, nullptr, optVersion},
    {nullptr, 0, nullptr, 0},
};

[[noreturn]] void usageError(const std::string& message) {
    throw ReportError(message, 2);
}

const char* longName(int id) {
    for (const option& entry : longOptions)
        if (entry.name && entry.val == id)
            return entry.name;
    return "?";
}

int parseCircuit(const std::string& text) {
    int value = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !isValidCircuit(value))
        usageError("--circuit: '" + text + "' names no circuit (0 to " +
                   std::to_string(circuitCount() - 1) + ")");
    return value;
}

void setParameter(ModelParameters& parameters, std::set<std::string>& named,
                  const std::string& text) {
    const size_t equals = text.find('=');
    if (equals == std::string::npos)
        usageError("--param: '" + text + "' is not NAME=VALUE");
    const std::string name = text.substr(0, equals);
    if (!setModelParameter(parameters, name, text.substr(equals + 1)))
        usageError("--param: '" + text + "': unknown parameter or bad value");
    if (!named.insert(name).second)
        usageError("--param: '" + name + "' given twice");
}

double parseSeconds(const std::string& text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) ||
        value <= 0)
        usageError("--subset-time: '" + text + "' is not a number of seconds above 0");
    return value;
}

CompareRun parseCompareRun(const std::string& text) {
    const size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0 || equals + 1 == text.size())
        usageError("--compare: '" + text + "' is not LABEL=FILE");
    return {text.substr(0, equals), text.substr(equals + 1)};
}

} // namespace

ReportOptions parseReportOptions(int argc, char** argv) {
    ReportOptions options;
    std::set<int> seen;
    std::set<std::string> parametersNamed;
    bool comparing = false, methodGiven = false;
    opterr = 0;
    optind = 0; // 0 makes glibc start afresh, so that tests may parse several times
    for (;;) {
        const int id = getopt_long(argc, argv, ":c:sV:I:o:pP:qhv", longOptions, nullptr);
        if (id == -1)
            break;
        if (id == ':')
            usageError(std::string("option '") + argv[optind - 1] + "' needs an argument");
        if (id == '?')
            usageError(std::string("unknown option '") + argv[optind - 1] + "'");
        // A second value would silently win over the first; only --param repeats.
        if (id != optParam && !seen.insert(id).second)
            usageError(std::string("--") + longName(id) + " given twice");
        const std::string value = optarg ? optarg : "";
        switch (id) {
        case optCircuit:
            options.circuit = parseCircuit(value);
            break;
        case optSaf:
            options.saf = true;
            break;
        case optVoltage:
            options.voltage = value;
            break;
        case optCurrent:
            options.current = value;
            break;
        case optOutput:
            if (value.empty())
                usageError("--output: the folder name is empty");
            options.output = value;
            options.outputGiven = true;
            break;
        case optPredict:
            options.predict = true;
            break;
        case optParam:
            setParameter(options.parameters, parametersNamed, value);
            break;
        case optSubsetTime:
            options.subsetSeconds = parseSeconds(value);
            break;
        case optCompare:
            comparing = true;
            break;
        case optMethod:
            if (value != "voltage" && value != "current")
                usageError("--method: '" + value + "' is neither voltage nor current");
            options.compareMethod = value == "voltage" ? voltage : current;
            methodGiven = true;
            break;
        case optCampaign:
            if (value.empty())
                usageError("--campaign: the folder name is empty");
            options.campaign = value;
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
        default:
            usageError(std::string("unknown option '") + argv[optind - 1] + "'");
        }
    }
    // Operands: the runs of --compare, after the options or among them.
    for (; optind < argc; ++optind) {
        if (!comparing)
            usageError(std::string("unexpected argument '") + argv[optind] + "'");
        options.compare.push_back(parseCompareRun(argv[optind]));
    }
    if (const std::string error = modelParameterError(options.parameters); !error.empty())
        usageError("--param: " + error);
    if (methodGiven && !comparing)
        usageError("--method names the method of --compare's files; give --compare too");
    if (options.campaign) {
        if (options.circuit >= 0 || options.voltage || options.current || comparing ||
            options.saf || options.predict)
            usageError("--campaign reads everything from the campaign folder; give it alone "
                       "(with --output, --param, --subset-time or --quiet)");
        return options;
    }
    if (options.circuit < 0)
        usageError("--circuit is required");
    if (comparing) {
        if (options.voltage || options.current)
            usageError("--compare takes its files as LABEL=FILE; leave out --voltage and "
                       "--current");
        if (options.compare.size() < 2)
            usageError("--compare needs at least two LABEL=FILE runs");
        std::set<std::string> labels;
        for (const CompareRun& run : options.compare)
            if (!labels.insert(run.label).second)
                usageError("--compare: the label '" + run.label + "' is given twice");
        return options;
    }
    if (!options.voltage && !options.current)
        usageError("give --voltage FILE, --current FILE or both");
    return options;
}

std::string reportUsage() {
    return R"(Usage: kerbitreport --circuit N [--saf] [--voltage FILE] [--current FILE]
                    [--output DIR] [--predict] [--param NAME=VALUE]...
       kerbitreport --circuit N [--saf] [--method M] --compare LABEL=FILE...
       kerbitreport --campaign DIR [--output DIR]
Reads the result files of kerbittest's defect testing of circuit N and writes
tables, a JSON summary and a self-contained HTML page into DIR.

  -c, --circuit N        the circuit tested (0 to 17, as kerbittest -list shows)
  -s, --saf              the files hold stuck-at defects only (-saf_defects)
  -V, --voltage FILE     result of kerbittest -circuit N -all_defects
  -I, --current FILE     result of the same run with -bicm (current testing)
  -o, --output DIR       folder to write into (default ./kerbit-report; with
                         --campaign DIR/reports); missing parents are made
  -p, --predict          also show what the virtual board's chip model predicts
  -P, --param NAME=VALUE a chip-model parameter (as kerbitsim), for --predict,
                         the subsets' replay and the defects' status
      --subset-time S    the exact subset search's time limit (default 60)
      --compare          the operands are LABEL=FILE runs to set side by side
      --method M         voltage (default) or current: the method of --compare
      --campaign DIR     the report of a kerbitsweep campaign folder
  -q, --quiet            print nothing but errors
  -h, --help             show this text and exit
  -v, --version          show the version and exit

Writes defects.csv, vectors.csv, matrix.csv, report.json, report.html and one
subset-*.tst per minimal vector subset, each subset confirmed on the chip
model. The whole set replaces an earlier report at once, or nothing changes.
Exit status: 0 done, 1 failure, 2 bad usage.

Examples:
  kerbitreport --circuit 16 --voltage v.tst --current i.tst
  kerbitreport --circuit 11 --saf --voltage saf.tst --output saf-report
  kerbitreport --circuit 17 --current i.tst --predict --param vdd=3.3
  kerbitreport --circuit 16 --method current --compare 5e-6=a.tst 1e-5=b.tst
  kerbitreport --campaign lot1
)";
}
