/*
 * Turns the command line into a SpiceOptions, or into one error message for the caller to print. A
 * single pass over the arguments applies each option as it is met and sets the operands aside.
 * After that pass the operands are resolved in order, because each depends on the one before: the
 * circuit gives the cell count that bounds the cell and the input count that sizes the vectors.
 * The first mistake found ends the parse, so a message names one problem at a time.
 */
#include "SpiceOptions.h"

#include "Catalogue.h"
#include "CellArguments.h"

#include <cstdlib>

namespace {

// An option's value: "--name=value" or "--name value".
bool takeValue(const std::vector<std::string>& arguments, size_t& i, const std::string& name,
               std::string& value) {
    // Index i moves on only when the value is a separate argument, so that the caller's loop does
    // not read the value again as an operand. With "--step-time 50e-9" it ends on "50e-9"; with
    // "--step-time=50e-9" it stays put. A separate value is taken even if it starts with a dash,
    // which lets "--step-time -1" reach the number check. When the name is the last argument,
    // nothing is taken and the result is false.
    const std::string& argument = arguments[i];
    if (argument.rfind(name + "=", 0) == 0) {
        value = argument.substr(name.size() + 1);
        return true;
    }
    if (argument == name && i + 1 < arguments.size()) {
        value = arguments[++i];
        return true;
    }
    return false;
}

struct TimingOption {
    const char* option;
    const char* field;
};

// The field names are passed to setTransientTiming as text, so an entry added here needs a field
// name which that function accepts.
const TimingOption timingOptions[] = {
    {"--step-time", "stepTime"},
    {"--edge-time", "edgeTime"},
    {"--unit-capacitance", "unitCapacitance"},
};

} // namespace

std::optional<uint8_t> parseVector(const std::string& text, int inputCount) {
    if (text.size() > 2 && (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0)) {
        char* end = nullptr;
        unsigned long value = std::strtoul(text.c_str() + 2, &end, 16);
        // Trailing characters are refused through end, and so are values with bits beyond the
        // circuit's inputs: for 4 inputs the bound is 1 << 4 = 16, so 0x0f passes and 0x10 does
        // not.
        if (*end != '\0' || value >= (1ul << inputCount)) {
            return std::nullopt;
        }
        return static_cast<uint8_t>(value);
    }
    if (text.size() != static_cast<size_t>(inputCount) ||
        text.find_first_not_of("01") != std::string::npos) {
        return std::nullopt;
    }
    // The first column is the most significant input: the last one is input A, bit 0.
    unsigned value = 0;
    // Each step shifts the earlier digits up by one: "1011" goes 1, 2, 5, 11, which is 0x0b.
    for (char digit : text) {
        value = (value << 1) | static_cast<unsigned>(digit - '0');
    }
    return static_cast<uint8_t>(value);
}

std::optional<SpiceOptions> parseSpiceOptions(const std::vector<std::string>& arguments,
                                              std::string& error) {
    SpiceOptions options;
    std::vector<std::string> operands;
    bool optionsEnd = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        std::string value;
        // A lone "-" and an empty argument count as operands. Operands and options may be mixed in
        // any order until "--" turns the rest into operands.
        if (optionsEnd || argument.size() < 2 || argument[0] != '-') {
            operands.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnd = true;
        } else if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else if (argument == "--version") {
            options.version = true;
        } else if (takeValue(arguments, i, "--param", value)) {
            // The split is at the first equals sign, so "--param=temperature=85" arrives here as
            // "temperature=85" and gives the name "temperature" and the text "85". The npos test
            // must come first, since the substr calls rely on a found position.
            size_t equals = value.find('=');
            if (equals == std::string::npos ||
                !setModelParameter(options.parameters, value.substr(0, equals),
                                   value.substr(equals + 1))) {
                error = "--param expects NAME=VALUE with a known parameter name and a number "
                        "(got '" +
                        value + "')";
                return std::nullopt;
            }
        } else if (takeValue(arguments, i, "--output", value) ||
                   takeValue(arguments, i, "-o", value)) {
            if (value.empty()) {
                error = "--output expects a file name";
                return std::nullopt;
            }
            options.outputPath = value;
        } else {
            bool timing = false;
            for (const TimingOption& t : timingOptions) {
                if (takeValue(arguments, i, t.option, value)) {
                    timing = true;
                    if (!setTransientTiming(options.timing, t.field, value)) {
                        error = std::string(t.option) +
                                " expects a positive number of seconds "
                                "or farads (got '" +
                                value + "')";
                        return std::nullopt;
                    }
                }
            }
            if (!timing) {
                // The reference still names the argument at fault, because takeValue leaves i
                // alone when it fails. An option whose value is missing ends here too, such as a
                // final "-o".
                error = "unknown option '" + argument + "' (or its value is missing)";
                return std::nullopt;
            }
        }
    }
    // Help and version need no operands, so they return before the operand checks. Wrong options
    // have already been refused by then, even beside --help.
    if (options.help || options.version) {
        return options;
    }
    if (operands.size() < 3) {
        error = "expects CIRCUIT CELL VECTOR...";
        return std::nullopt;
    }
    if (!parseCellNumber(operands[0].c_str(), &options.circuit) ||
        !isValidCircuit(options.circuit)) {
        error = "no circuit '" + operands[0] + "'";
        return std::nullopt;
    }
    // The table may be indexed only after isValidCircuit has accepted the number.
    const Circuit& circuit = circuitTable[options.circuit];
    if (!parseCellNumber(operands[1].c_str(), &options.cell) || options.cell >= circuit.cellCount) {
        error = "no cell '" + operands[1] + "' in circuit " + operands[0] + " (it has " +
                std::to_string(circuit.cellCount) + ")";
        return std::nullopt;
    }
    for (size_t k = 2; k < operands.size(); ++k) {
        std::optional<uint8_t> vector = parseVector(operands[k], circuit.inputCount);
        if (!vector) {
            error = "vector '" + operands[k] + "' is not " + std::to_string(circuit.inputCount) +
                    " binary digits or a hexadecimal byte of the circuit's inputs";
            return std::nullopt;
        }
        options.vectors.push_back(*vector);
    }
    // The parameters are checked as a whole once all are set. A value such as vdd=99 is a
    // well-formed number that passes --param and is refused here for its range.
    if (std::string refused = modelParameterError(options.parameters); !refused.empty()) {
        error = refused;
        return std::nullopt;
    }
    return options;
}

// The defaults quoted in this text are plain literals, so they must be edited by hand when the
// timing defaults change.
std::string spiceUsage() {
    return "Usage: chipmodel-spice [OPTION...] CIRCUIT CELL VECTOR...\n"
           "Writes an ngspice deck of one cell of the Kerbit chip model: its netlist with its\n"
           "defect and the model's parameters, driven through the vectors in turn in one\n"
           "transient from power-up. Running it (ngspice -b DECK) writes tran.data: per row the\n"
           "time, each output's voltage and the supply current at the end of each vector.\n"
           "\n"
           "CIRCUIT and CELL are numbered as kerbittest -list shows them (cell 0: the reference).\n"
           "A VECTOR is the circuit's input columns as a TST file writes them, first column\n"
           "first (1011), or a hexadecimal byte with input A in bit 0 (0x0b).\n"
           "\n"
           "Options:\n"
           "  --param NAME=VALUE        set a chip model parameter, as kerbitsim --param\n"
           "  -o, --output FILE         write the deck to FILE instead of standard output\n"
           "  --step-time SECONDS       how long each vector is held (default 20e-9)\n"
           "  --edge-time SECONDS       rise and fall time of the input drivers (default 0.2e-9)\n"
           "  --unit-capacitance FARADS capacitance per transistor terminal (default 10e-15)\n"
           "  -h, --help                print this help and exit\n"
           "  --version                 print the version and exit\n"
           "\n"
           "Examples:\n"
           "  chipmodel-spice 15 63 0000 1011 1010 > latch.cir && ngspice -b latch.cir\n"
           "  chipmodel-spice --param vdd=1.6 -o na2.cir 12 4 00 11\n";
}
