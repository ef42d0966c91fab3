#include "ChipModelSpiceOptions.h"

#include "Catalogue.h"
#include "CellArguments.h"

#include <getopt.h>

namespace {

enum OptionId { optParam = 1000, optTiming, optOutput, optHelp, optVersion };

const option longOptions[] = {
    {"param", required_argument, nullptr, optParam},
    {"timing", required_argument, nullptr, optTiming},
    {"output", required_argument, nullptr, optOutput},
    {"help", no_argument, nullptr, optHelp},
    {"version", no_argument, nullptr, optVersion},
    {nullptr, 0, nullptr, 0},
};

// NAME=VALUE split at the first '='; false when there is none or the name is empty.
bool splitSetting(const std::string& text, std::string& name, std::string& value) {
    const size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0) {
        return false;
    }
    name = text.substr(0, equals);
    value = text.substr(equals + 1);
    return true;
}

} // namespace

std::optional<uint8_t> vectorByte(const std::string& text, int inputCount) {
    if (static_cast<int>(text.size()) != inputCount) {
        return std::nullopt;
    }
    unsigned byte = 0;
    for (char c : text) {
        if (c != '0' && c != '1') {
            return std::nullopt;
        }
        byte = (byte << 1) | static_cast<unsigned>(c - '0');
    }
    return static_cast<uint8_t>(byte);
}

std::optional<ChipModelSpiceOptions>
parseChipModelSpiceOptions(const std::vector<std::string>& arguments, std::string& error) {
    std::vector<std::string> words{"chipmodel-spice"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    ChipModelSpiceOptions options;
    optind = 0; // a fresh scan on every call: the tests parse many command lines
    opterr = 0;
    for (;;) {
        const int id = getopt_long(static_cast<int>(argv.size() - 1), argv.data(),
                                   "+:p:t:o:", longOptions, nullptr);
        if (id == -1) {
            break;
        }
        const std::string value = optarg ? optarg : "";
        std::string name, setting;
        switch (id) {
        case 'p':
        case optParam:
            if (!splitSetting(value, name, setting) ||
                !setModelParameter(options.parameters, name, setting)) {
                error = "bad model parameter '" + value + "' (NAME=VALUE, see --help)";
                return std::nullopt;
            }
            break;
        case 't':
        case optTiming:
            if (!splitSetting(value, name, setting) ||
                !setTransientTiming(options.timing, name, setting)) {
                error = "bad timing '" + value +
                        "' (stepTime, edgeTime or unitCapacitance = a positive number)";
                return std::nullopt;
            }
            break;
        case 'o':
        case optOutput:
            if (value.empty()) {
                error = "--output needs a file name";
                return std::nullopt;
            }
            options.output = value;
            break;
        case optHelp:
            options.action = ChipModelSpiceOptions::Action::help;
            return options;
        case optVersion:
            options.action = ChipModelSpiceOptions::Action::version;
            return options;
        case ':':
            error = "option '" + std::string(argv[optind - 1]) + "' needs a value";
            return std::nullopt;
        default:
            error = "unknown option '" + std::string(argv[optind - 1]) + "'";
            return std::nullopt;
        }
    }
    const std::string rangeError = modelParameterError(options.parameters);
    if (!rangeError.empty()) {
        error = rangeError;
        return std::nullopt;
    }

    const int first = optind;
    const int given = static_cast<int>(argv.size() - 1) - first;
    if (given < 3) {
        error = "expected CIRCUIT CELL VECTOR... (see --help)";
        return std::nullopt;
    }
    if (!parseCellNumber(argv[first], &options.circuit) || !isValidCircuit(options.circuit)) {
        error = "no circuit '" + std::string(argv[first]) + "' (0 to " +
                std::to_string(circuitCount() - 1) + ", see kerbittest -list)";
        return std::nullopt;
    }
    const Circuit& circuit = circuitTable[options.circuit];
    if (!parseCellNumber(argv[first + 1], &options.cell) || options.cell >= circuit.cellCount) {
        error = "circuit " + std::to_string(options.circuit) + " has no cell '" + argv[first + 1] +
                "' (0 to " + std::to_string(circuit.cellCount - 1) + ")";
        return std::nullopt;
    }
    for (int k = first + 2; k < static_cast<int>(argv.size() - 1); ++k) {
        const std::optional<uint8_t> byte = vectorByte(argv[k], circuit.inputCount);
        if (!byte) {
            error = "vector '" + std::string(argv[k]) + "' is not " +
                    std::to_string(circuit.inputCount) + " digits 0 or 1, one per input of " +
                    circuit.name;
            return std::nullopt;
        }
        options.sequence.push_back(*byte);
    }
    return options;
}
