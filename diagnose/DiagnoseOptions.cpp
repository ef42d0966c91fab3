/*
 * Declares the program's options and turns a parsed command line into a DiagnoseOptions, throwing
 * UsageError at the first rule broken. Output form and model parameters are read first because
 * they apply before the modes part. Grading then returns early with only a key and submissions; a
 * diagnosis goes on to the circuit, the cell or all cells, the observation files and the limits.
 * The order matters: the circuit fixes the range of the cell, and later checks rely on the mode
 * already being known.
 */
#include "DiagnoseOptions.h"

#include "Catalogue.h"
#include "OptionValues.h"

namespace {

// The long names here are the keys that readDiagnoseOptions looks up, so renaming one means
// changing it there and in the list that --grade refuses. The entries ending in true are the ones
// the reader goes through as lists.
const OptionSpec options[] = {
    {"circuit", 'c', "N", "the circuit, numbered as kerbittest -list numbers it"},
    {"cell", 'k', "K", "the cell observed"},
    {"all-cells", 0, "", "every defective cell of the defect-testing files,\none line each"},
    {"tables", 0, "PATTERN",
     "with --all-cells: each cell's -table result, the\ncell's number in place of {cell}"},
    {"table", 't', "FILE", "a result of kerbittest -table (the outputs per vector)", true},
    {"voltage", 'V', "FILE",
     "a result of defect testing, or the saved output of\n-verify, of the cell by voltage", true},
    {"current", 'I', "FILE", "the same with -bicm (by current)", true},
    {"one-board", 0, "",
     "the files' runs followed one another on one board\nwithout a restart, in the order given"},
    {"next", 'n', "K", "write at most K vectors that best split the first\nclass (see --output)"},
    {"output", 'o', "FILE", "where --next writes its vectors (default next.tst)"},
    {"top", 0, "N", "classes the table shows (default 10; 0: all)"},
    {"json", 0, "", "print the ranking as JSON"},
    {"csv", 0, "", "print the ranking as CSV, one row per candidate"},
    {"param", 'P', "NAME=VALUE", "a chip-model parameter, as kerbitsim --param", true},
    {"grade", 'g', "KEY", "grade the SUBMISSION files against kerbitsim's key"},
};

constexpr std::string_view usage =
    "Usage: kerbitdiagnose --circuit N --cell K [--table FILE] [--voltage FILE]\n"
    "                      [--current FILE] [OPTION]...\n"
    "  or:  kerbitdiagnose --circuit N --all-cells [--voltage FILE] [--current FILE]\n"
    "  or:  kerbitdiagnose --grade KEY [--csv] SUBMISSION...\n"
    "Tell which defect a cell behaves like. Every candidate defect of the circuit\n"
    "(chipmodel-dump --candidates N) is simulated by the chip model over the vectors\n"
    "of the given files, in their order, each file's run from a board's power-up.\n"
    "Candidates that no applied vector tells apart form one class; the classes\n"
    "consistent with every observation come first, then by disagreements.\n";

// The examples show the round trip: --next writes vectors to a file, and the result of applying
// them comes back with -t beside the earlier files.
constexpr std::string_view epilogue =
    "Exit status: 0 when some candidate explains every observation, 1 when none\n"
    "does or a file cannot be used, 2 for bad usage. With --grade: 0 when every\n"
    "submission could be graded, 1 otherwise.\n"
    "\n"
    "Examples:\n"
    "  kerbitdiagnose --circuit 11 --cell 4 --voltage v.tst --current i.tst\n"
    "  kerbitdiagnose -c 17 -k 20 -V v8.tst -I i8.tst --next 6 -o next.tst\n"
    "  kerbitdiagnose -c 17 -k 20 -V v8.tst -I i8.tst -t next.tst\n"
    "  kerbitdiagnose --grade key.csv alice.csv bob.csv\n";

// Gives the fallback only when the option is absent; a bad value throws instead. A caller that
// must tell the two apart passes a fallback outside [min, max], such as -1 for the circuit.
int numberOption(const CommandLine& line, const char* name, long long min, long long max,
                 int fallback) {
    const std::string* text = line.value(name);
    if (text == nullptr) {
        return fallback;
    }
    const auto value = wholeNumber(*text, min, max);
    if (!value) {
        throw UsageError("--" + std::string(name) + ": '" + *text + "' is not a number from " +
                         std::to_string(min) + " to " + std::to_string(max));
    }
    // The cast keeps the value only while max fits an int; the largest limit written out below is
    // 1000000.
    return static_cast<int>(*value);
}

} // namespace

ProgramSpec diagnoseProgram(std::string_view version) {
    // The table and both texts have static storage, so the spec may refer to them for as long as
    // the program runs.
    return ProgramSpec{"kerbitdiagnose", version, options, usage, epilogue};
}

DiagnoseOptions readDiagnoseOptions(const CommandLine& line) {
    // Hides the option table of the same name for the rest of the function.
    DiagnoseOptions options;
    if (line.has("json") && line.has("csv")) {
        throw UsageError("--json and --csv exclude each other");
    }
    options.form = line.has("json")  ? OutputForm::json
                   : line.has("csv") ? OutputForm::csv
                                     : OutputForm::table;
    for (const std::string& value : line.values("param")) {
        const auto setting = nameAndValue(value);
        // The || order matters: setting may be dereferenced only once it is known to hold a pair.
        if (!setting || !setModelParameter(options.parameters, setting->first, setting->second)) {
            throw UsageError("--param: '" + value +
                             "': not NAME=VALUE with a known name and a number");
        }
    }
    // Runs once after the loop, so it judges the parameters together, and it also runs when no
    // --param was given.
    if (const std::string error = modelParameterError(options.parameters); !error.empty()) {
        throw UsageError("--param: " + error);
    }

    if (const std::string* key = line.value("grade")) {
        // Everything that describes a diagnosis is refused by name. --csv and --param are not in
        // the list, so they are accepted with --grade.
        for (const char* other : {"circuit", "cell", "table", "voltage", "current", "one-board",
                                  "next", "output", "top", "json", "all-cells", "tables"}) {
            if (line.has(other)) {
                throw UsageError("--grade takes no --" + std::string(other));
            }
        }
        if (line.operands.empty()) {
            throw UsageError("--grade KEY needs one or more SUBMISSION files");
        }
        options.grade = true;
        options.keyPath = *key;
        options.submissions = line.operands;
        // Returns before the checks below, which would otherwise demand a circuit; circuit and
        // cell stay at -1.
        return options;
    }
    // Only --grade takes operands, so a stray word here is more likely a forgotten option name.
    if (!line.operands.empty()) {
        throw UsageError("unexpected argument '" + line.operands.front() + "'");
    }
    options.circuit = numberOption(line, "circuit", 0, circuitCount() - 1, -1);
    if (options.circuit < 0) {
        throw UsageError("--circuit N is required");
    }
    // Indexes the table by circuit, so it must follow the range check above. A circuit of 10 cells
    // accepts 0 to 9.
    options.cell = numberOption(line, "cell", 0, circuitTable[options.circuit].cellCount - 1, -1);
    options.allCells = line.has("all-cells");
    if (options.allCells && options.cell >= 0) {
        throw UsageError("--all-cells and --cell exclude each other");
    }
    // With the check before it, exactly one of --cell and --all-cells remains.
    if (options.cell < 0 && !options.allCells) {
        throw UsageError("--cell K is required");
    }
    // Walks the options as given rather than asking for each name's values, which would lose how
    // the three kinds were interleaved. That order matters to --one-board, where each run
    // continues from the one before.
    for (const GivenOption& given : line.options) {
        const std::string_view name = given.spec->longName;
        if (name == "table" || name == "voltage" || name == "current") {
            if (given.value.empty()) {
                throw UsageError("--" + std::string(name) + ": the file name is empty");
            }
            // A --table run gets Method::voltage merely as a filler; its table flag is what sets
            // it apart.
            options.runs.push_back(RunFile{given.value, name == "table",
                                           name == "current" ? Method::current : Method::voltage});
        }
    }
    if (const std::string* pattern = line.value("tables")) {
        // Without {cell} the pattern would name the same file for every cell.
        if (!options.allCells || pattern->find("{cell}") == std::string::npos) {
            throw UsageError("--tables PATTERN goes with --all-cells and holds {cell}");
        }
        options.tablePattern = *pattern;
    }
    // A pattern alone is enough, since the check above lets it through only with --all-cells.
    if (options.runs.empty() && options.tablePattern.empty()) {
        throw UsageError("give what was observed: --table, --voltage or --current FILE");
    }
    options.oneBoard = line.has("one-board");
    if (options.allCells) {
        // From here on, runs in this mode are all by voltage or by current.
        for (const RunFile& run : options.runs) {
            if (run.table) {
                throw UsageError("--all-cells takes results of defect testing, not --table");
            }
        }
        if (line.has("next")) {
            throw UsageError("--next splits the class of one cell; give --cell K");
        }
    }
    // The fallback 0 is outside 1 to 256, so 0 can only mean that --next is absent; "--next 0"
    // itself is refused.
    options.next = numberOption(line, "next", 1, 256, 0);
    // Needs next to be read already. Without --output, nextPath keeps its default.
    if (const std::string* output = line.value("output")) {
        if (options.next == 0) {
            throw UsageError("--output names the file of --next; give --next K too");
        }
        if (output->empty()) {
            throw UsageError("--output: the file name is empty");
        }
        options.nextPath = *output;
    }
    // Here 0 is a valid value meaning all classes, and an absent option gives 10.
    options.top = numberOption(line, "top", 0, 1000000, 10);
    return options;
}
