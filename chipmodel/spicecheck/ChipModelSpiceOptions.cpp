/*
 * Turns the command line of chipmodel-spice into checked options for one deck. The option table
 * and help text go to the shared command-line helper through chipModelSpiceProgram; the parsed
 * line comes back to readChipModelSpiceOptions, which applies the settings and then resolves the
 * operands. Circuit, cell and vectors are read in that order because each circuit's record bounds
 * what may follow. Whatever fails a check throws UsageError, so a caller never receives half-read
 * options.
 */
#include "ChipModelSpiceOptions.h"

#include "Catalogue.h"
#include "OptionValues.h"

namespace {

// readChipModelSpiceOptions looks values up by these long names, so a renamed option must change
// there too.
const OptionSpec options[] = {
    {"param", 'p', "NAME=VALUE", "set a model parameter, as kerbitsim --param does", true},
    {"timing", 't', "NAME=VALUE",
     "stepTime (s per vector), edgeTime (s) or\nunitCapacitance (F per terminal)", true},
    {"output", 'o', "FILE", "write the deck to FILE, not standard output"},
};

constexpr std::string_view usage =
    "Usage: chipmodel-spice [OPTION]... CIRCUIT CELL VECTOR...\n"
    "Write an ngspice deck of one cell of the virtual board's chip model: its\n"
    "netlist with its defect and the model's parameters, as one transient from\n"
    "power-up over the VECTORs in turn. 'ngspice -b deck.cir' writes tran.data:\n"
    "per row the time, each output's voltage and the supply current; row k + 1\n"
    "ends vector k.\n"
    "\n"
    "CIRCUIT and CELL are numbers as 'kerbittest -list -circuit N' prints them.\n"
    "A VECTOR is one digit 0 or 1 per input, the first input first, as in a TST\n"
    "file.\n";

constexpr std::string_view epilogue = "Exit status: 0 written, 1 failure, 2 bad usage.\n"
                                      "\n"
                                      "Examples:\n"
                                      "  chipmodel-spice 15 63 0000 1011 1010 > cb1-k2o2.cir\n"
                                      "  chipmodel-spice --param vdd=1.6 -o open.cir 12 4 00 11\n";

} // namespace

ProgramSpec chipModelSpiceProgram(std::string_view version) {
    return ProgramSpec{"chipmodel-spice", version, options, usage, epilogue};
}

// The exact length is required first, so with at most 8 inputs no bit is lost in the cast. A wrong
// length or character gives nullopt, never a partial byte.
std::optional<uint8_t> vectorByte(const std::string& text, int inputCount) {
    if (static_cast<int>(text.size()) != inputCount) {
        return std::nullopt;
    }
    unsigned byte = 0;
    for (char c : text) {
        if (c != '0' && c != '1') {
            return std::nullopt;
        }
        // Each digit pushes the earlier ones up one bit: 1011 grows through 1, 2, 5 to 11 (0x0b),
        // with the first input in bit 3.
        byte = (byte << 1) | static_cast<unsigned>(c - '0');
    }
    return static_cast<uint8_t>(byte);
}

ChipModelSpiceOptions readChipModelSpiceOptions(const CommandLine& line) {
    ChipModelSpiceOptions options;
    for (const std::string& value : line.values("param")) {
        const auto setting = nameAndValue(value);
        // The test of `setting` must come first: it is dereferenced only when the text split into
        // a name and a value.
        if (!setting || !setModelParameter(options.parameters, setting->first, setting->second)) {
            throw UsageError("bad model parameter '" + value + "' (NAME=VALUE, see --help)");
        }
    }
    for (const std::string& value : line.values("timing")) {
        const auto setting = nameAndValue(value);
        if (!setting || !setTransientTiming(options.timing, setting->first, setting->second)) {
            throw UsageError("bad timing '" + value +
                             "' (stepTime, edgeTime or unitCapacitance = a positive number)");
        }
    }
    if (const std::string* output = line.value("output")) {
        // An empty `output` already stands for standard output, so an explicitly empty name is
        // refused instead of being taken for that.
        if (output->empty()) {
            throw UsageError("--output needs a file name");
        }
        options.output = *output;
    }
    // Checked once all settings are in, so the whole set is judged and not each value as it
    // arrives.
    if (const std::string rangeError = modelParameterError(options.parameters);
        !rangeError.empty()) {
        throw UsageError(rangeError);
    }

    const std::vector<std::string>& operands = line.operands;
    // Three operands are the least: circuit, cell and one vector. This also guards the indexing
    // below and keeps `sequence` from being empty.
    if (operands.size() < 3) {
        throw UsageError("expected CIRCUIT CELL VECTOR... (see --help)");
    }
    // The upper bound is the last valid index, so the lookup in circuitTable below stays inside
    // the table.
    const std::optional<long long> circuit = wholeNumber(operands[0], 0, circuitCount() - 1);
    if (!circuit) {
        throw UsageError("no circuit '" + operands[0] + "' (0 to " +
                         std::to_string(circuitCount() - 1) + ", see kerbittest -list)");
    }
    options.circuit = static_cast<int>(*circuit);
    const Circuit& record = circuitTable[options.circuit];
    const std::optional<long long> cell = wholeNumber(operands[1], 0, record.cellCount - 1);
    if (!cell) {
        throw UsageError("circuit " + std::to_string(options.circuit) + " has no cell '" +
                         operands[1] + "' (0 to " + std::to_string(record.cellCount - 1) + ")");
    }
    options.cell = static_cast<int>(*cell);
    // Vectors keep their command-line order, and repeats are kept too, since the cell's state can
    // depend on its history.
    for (size_t k = 2; k < operands.size(); ++k) {
        const std::optional<uint8_t> byte = vectorByte(operands[k], record.inputCount);
        if (!byte) {
            throw UsageError("vector '" + operands[k] + "' is not " +
                             std::to_string(record.inputCount) +
                             " digits 0 or 1, one per input of " + record.name);
        }
        options.sequence.push_back(*byte);
    }
    return options;
}
