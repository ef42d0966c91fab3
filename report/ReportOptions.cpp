#include "ReportOptions.h"

#include "Catalogue.h"
#include "ReportError.h"

#include <getopt.h>

#include <charconv>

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
};

const option longOptions[] = {
    {"circuit", required_argument, nullptr, optCircuit},
    {"saf", no_argument, nullptr, optSaf},
    {"voltage", required_argument, nullptr, optVoltage},
    {"current", required_argument, nullptr, optCurrent},
    {"output", required_argument, nullptr, optOutput},
    {"predict", no_argument, nullptr, optPredict},
    {"param", required_argument, nullptr, optParam},
    {"quiet", no_argument, nullptr, optQuiet},
    {"help", no_argument, nullptr, optHelp},
    {"version", no_argument, nullptr, optVersion},
    {nullptr, 0, nullptr, 0},
};

[[noreturn]] void usageError(const std::string& message) {
    throw ReportError(message, 2);
}

int parseCircuit(const std::string& text) {
    int value = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !isValidCircuit(value))
        usageError("--circuit: '" + text + "' names no circuit (0 to " +
                   std::to_string(circuitCount() - 1) + ")");
    return value;
}

void setParameter(ModelParameters& parameters, const std::string& text) {
    const size_t equals = text.find('=');
    if (equals == std::string::npos)
        usageError("--param: '" + text + "' is not NAME=VALUE");
    const std::string name = text.substr(0, equals);
    if (!setModelParameter(parameters, name, text.substr(equals + 1)))
        usageError("--param: '" + text + "': unknown parameter or bad value");
}

} // namespace

ReportOptions parseReportOptions(int argc, char** argv) {
    ReportOptions options;
    bool paramGiven = false;
    opterr = 0;
    optind = 0; // 0 makes glibc start afresh, so that tests may parse several times
    for (;;) {
        const int id = getopt_long(argc, argv, "+:c:sV:I:o:pP:qhv", longOptions, nullptr);
        if (id == -1)
            break;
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
            break;
        case optPredict:
            options.predict = true;
            break;
        case optParam:
            setParameter(options.parameters, value);
            paramGiven = true;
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
            usageError(std::string("option '") + argv[optind - 1] + "' needs an argument");
        default:
            usageError(std::string("unknown option '") + argv[optind - 1] + "'");
        }
    }
    if (optind < argc)
        usageError(std::string("unexpected argument '") + argv[optind] + "'");
    if (options.circuit < 0)
        usageError("--circuit is required");
    if (!options.voltage && !options.current)
        usageError("give --voltage FILE, --current FILE or both");
    if (paramGiven && !options.predict)
        usageError("--param sets the chip model of --predict; give --predict too");
    if (const std::string error = modelParameterError(options.parameters); !error.empty())
        usageError("--param: " + error);
    return options;
}

std::string reportUsage() {
    return R"(Usage: kerbitreport --circuit N [--saf] [--voltage FILE] [--current FILE]
                    [--output DIR] [--predict [--param NAME=VALUE]...]
Reads the result files of kerbittest's defect testing of circuit N and writes
tables, a JSON summary and a self-contained HTML page into DIR.

  -c, --circuit N        the circuit tested (0 to 17, as kerbittest -list shows)
  -s, --saf              the files hold stuck-at defects only (-saf_defects)
  -V, --voltage FILE     result of kerbittest -circuit N -all_defects
  -I, --current FILE     result of the same run with -bicm (current testing)
  -o, --output DIR       folder to write into (default ./kerbit-report)
  -p, --predict          also show what the virtual board's chip model predicts
  -P, --param NAME=VALUE a chip-model parameter for --predict (as kerbitsim)
  -q, --quiet            print nothing but errors
  -h, --help             show this text and exit
  -v, --version          show the version and exit

Writes defects.csv, vectors.csv, report.json, report.html and one subset-*.tst
per minimal vector subset. Exit status: 0 done, 1 failure, 2 bad usage.

Examples:
  kerbitreport --circuit 16 --voltage v.tst --current i.tst
  kerbitreport --circuit 11 --saf --voltage saf.tst --output saf-report
  kerbitreport --circuit 17 --current i.tst --predict --param vdd=3.3
)";
}
