/*
 * Turns the command line into checked options, or throws a ReportError with status 2 that says
 * what is wrong. One option table serves both the parser and the help text. Single values are
 * checked as they are read, and the rules on which options go together come afterwards. There are
 * three ways to run: a campaign folder, a comparison of labelled runs, or a plain report of one
 * circuit, and each returns as soon as its own rules hold.
 */
#include "ReportOptions.h"

#include "Catalogue.h"
#include "CommandLine.h"
#include "OptionValues.h"
#include "ReportError.h"

#include <charconv>
#include <cmath>
#include <set>

namespace {

// Each row gives the long name, the short letter (0 for none), the value's name (empty for a plain
// switch) and the help text. The long names must match the strings parseReportOptions looks up.
// The closing true belongs to param, the one option whose values are read as a list.
const OptionSpec optionTable[] = {
    {"circuit", 'c', "N", "the circuit tested (0 to 17, as kerbittest -list)"},
    {"saf", 's', "", "the files hold stuck-at defects only (-saf_defects)"},
    {"voltage", 'V', "FILE", "result of kerbittest -circuit N -all_defects"},
    {"current", 'I', "FILE", "result of the same run with -bicm (current testing)"},
    {"output", 'o', "DIR",
     "folder to write into (default ./kerbit-report; with\n--campaign DIR/reports); missing "
     "parents are made"},
    {"predict", 'p', "", "also show what the chip model predicts"},
    {"param", 'P', "NAME=VALUE",
     "a chip-model parameter (as kerbitsim), for --predict,\nthe subsets' replay and the "
     "defects' status",
     true},
    {"subset-time", 0, "S", "the exact subset search's time limit (default 60)"},
    {"compare", 0, "", "the operands are LABEL=FILE runs to compare"},
    {"method", 0, "M", "voltage (default) or current, for --compare"},
    {"campaign", 0, "DIR",
     "the report of a kerbitsweep campaign folder, or of a\nlot: a folder of task-T campaigns "
     "(kerbitlot)"},
    {"quiet", 'q', "", "print nothing but errors"},
};

constexpr std::string_view usageText =
    "Usage: kerbitreport --circuit N [--saf] [--voltage FILE] [--current FILE]\n"
    "                    [--output DIR] [--predict] [--param NAME=VALUE]...\n"
    "       kerbitreport --circuit N [--saf] [--method M] --compare LABEL=FILE...\n"
    "       kerbitreport --campaign DIR [--output DIR]\n"
    "Reads the result files of kerbittest's defect testing of circuit N and writes\n"
    "tables, a JSON summary and a self-contained HTML page into DIR.\n";

constexpr std::string_view epilogueText =
    "Writes defects.csv, vectors.csv, matrix.csv, report.json, report.html and one\n"
    "subset-*.tst per minimal vector subset, each subset confirmed on the chip\n"
    "model. The whole set replaces an earlier report at once, or nothing changes.\n"
    "Exit status: 0 done, 1 failure, 2 bad usage.\n"
    "\n"
    "Examples:\n"
    "  kerbitreport --circuit 16 --voltage v.tst --current i.tst\n"
    "  kerbitreport --circuit 11 --saf --voltage saf.tst --output saf-report\n"
    "  kerbitreport --circuit 17 --current i.tst --predict --param vdd=3.3\n"
    "  kerbitreport --circuit 16 --method current --compare 5e-6=a.tst 1e-5=b.tst\n"
    "  kerbitreport --campaign lot1\n";

ProgramSpec reportProgram() {
    ProgramSpec program{"kerbitreport", "", optionTable, usageText, epilogueText};
    program.helpShortName = 'h';
    // Letter case matters here: v asks for the version, while V in the table is the voltage file.
    program.versionShortName = 'v';
    return program;
}

// Since it never returns, callers can use it as the last word of a failed check and go on as if
// the check had passed.
[[noreturn]] void usageError(const std::string& message) {
    throw ReportError(message, 2);
}

int parseCircuit(const std::string& text) {
    int value = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be the number: "16x" stops before the x and is refused, as are an empty
    // text and a value too large for int.
    if (error != std::errc() || end != text.data() + text.size() || !isValidCircuit(value))
        usageError("--circuit: '" + text + "' names no circuit (0 to " +
                   std::to_string(circuitCount() - 1) + ")");
    return value;
}

void setParameter(ModelParameters& parameters, std::set<std::string>& named,
                  const std::string& text) {
    // Split at the first equals sign: "vdd=3.3" gives the name vdd and the value 3.3, and any
    // later equals sign stays in the value.
    const size_t equals = text.find('=');
    if (equals == std::string::npos)
        usageError("--param: '" + text + "' is not NAME=VALUE");
    const std::string name = text.substr(0, equals);
    if (!setModelParameter(parameters, name, text.substr(equals + 1)))
        usageError("--param: '" + text + "': unknown parameter or bad value");
    // Checked after the value is stored, so a repeated name has already overwritten the first one;
    // the throw discards the options being built, so that does not matter.
    if (!named.insert(name).second)
        usageError("--param: '" + name + "' given twice");
}

double parseSeconds(const std::string& text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars also reads "inf" and "nan". The finite test is needed for both, as neither is
    // caught by the comparison with 0.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) ||
        value <= 0)
        usageError("--subset-time: '" + text + "' is not a number of seconds above 0");
    return value;
}

CompareRun parseCompareRun(const std::string& text) {
    const size_t equals = text.find('=');
    // Both sides must be present: "=a.tst" has no label and "a=" no file. The first equals sign
    // splits, so "x=a=b.tst" is label x with file a=b.tst, and a label cannot contain one.
    if (equals == std::string::npos || equals == 0 || equals + 1 == text.size())
        usageError("--compare: '" + text + "' is not LABEL=FILE");
    return {text.substr(0, equals), text.substr(equals + 1)};
}

} // namespace

ReportOptions parseReportOptions(int argc, char** argv) {
    CommandLine line;
    try {
        // Skips the program name, so argc must be at least 1.
        line = parseCommandLine(reportProgram(), std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& error) {
        // The parser's own errors are turned into the same status 2 error as the checks below.
        usageError(error.what());
    }
    ReportOptions options;
    options.help = line.help;
    options.version = line.version;
    // Help and version win over the remaining checks: with --help, a circuit number out of range
    // or a missing file option is not reported.
    if (options.help || options.version)
        return options;
    if (const std::string* value = line.value("circuit"))
        options.circuit = parseCircuit(*value);
    options.saf = line.has("saf");
    if (const std::string* value = line.value("voltage"))
        options.voltage = *value;
    if (const std::string* value = line.value("current"))
        options.current = *value;
    if (const std::string* value = line.value("output")) {
        if (value->empty())
            usageError("--output: the folder name is empty");
        options.output = *value;
        options.outputGiven = true;
    }
    options.predict = line.has("predict");
    // Lives across the loop so that a name repeated in a later --param is noticed.
    std::set<std::string> parametersNamed;
    for (const std::string& value : line.values("param"))
        setParameter(options.parameters, parametersNamed, value);
    if (const std::string* value = line.value("subset-time"))
        options.subsetSeconds = parseSeconds(*value);
    // Needed early: both the --method check and the operand loop depend on it.
    const bool comparing = line.has("compare");
    if (const std::string* value = line.value("method")) {
        if (*value != "voltage" && *value != "current")
            usageError("--method: '" + *value + "' is neither voltage nor current");
        if (!comparing)
            usageError("--method names the method of --compare's files; give --compare too");
        options.compareMethod = *value == "voltage" ? voltage : current;
    }
    if (const std::string* value = line.value("campaign")) {
        if (value->empty())
            usageError("--campaign: the folder name is empty");
        options.campaign = *value;
    }
    options.quiet = line.has("quiet");
    // Operands: the runs of --compare.
    for (const std::string& operand : line.operands) {
        // --compare is a switch and takes no value itself; its runs arrive as operands. "--compare
        // 5e-6=a.tst 1e-5=b.tst" gives two, and without the switch the first operand is an error.
        if (!comparing)
            usageError("unexpected argument '" + operand + "'");
        options.compare.push_back(parseCompareRun(operand));
    }
    // Runs once all --param values are stored, so the parameters are judged together and not while
    // half of them still have their defaults.
    if (const std::string error = modelParameterError(options.parameters); !error.empty())
        usageError("--param: " + error);
    if (options.campaign) {
        // --method needs no mention here: without --compare it has already failed above, and
        // --compare itself is refused.
        if (options.circuit >= 0 || options.voltage || options.current || comparing ||
            options.saf || options.predict)
            usageError("--campaign reads everything from the campaign folder; give it alone "
                       "(with --output, --param, --subset-time or --quiet)");
        // Returns before the circuit check below, since a campaign run must not name a circuit.
        return options;
    }
    // A negative number stands for no circuit given; parseCircuit lets only valid numbers through.
    if (options.circuit < 0)
        usageError("--circuit is required");
    if (comparing) {
        if (options.voltage || options.current)
            usageError("--compare takes its files as LABEL=FILE; leave out --voltage and "
                       "--current");
        if (options.compare.size() < 2)
            usageError("--compare needs at least two LABEL=FILE runs");
        // Labels must differ, but the same file may appear under two labels.
        std::set<std::string> labels;
        for (const CompareRun& run : options.compare)
            if (!labels.insert(run.label).second)
                usageError("--compare: the label '" + run.label + "' is given twice");
        return options;
    }
    // One method is enough for a plain report; the options of the other stay empty.
    if (!options.voltage && !options.current)
        usageError("give --voltage FILE, --current FILE or both");
    return options;
}

// Built from the same program description as the parser, so an option added to the table appears
// in both.
std::string reportUsage() {
    return helpText(reportProgram());
}
