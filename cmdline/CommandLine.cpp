#include "CommandLine.h"

#include <getopt.h>

#include <algorithm>

namespace {

constexpr OptionSpec helpOption{"help", 0, "", "print this help and exit"};
constexpr OptionSpec versionOption{"version", 0, "", "print the version and exit"};

// getopt_long reports an option by a number; ours are the table's index above every char.
constexpr int firstOptionId = 256;

// The program's options with --help and --version at the end, as getopt_long sees them.
struct OptionTable {
    std::vector<OptionSpec> specs;
    std::vector<std::string> names; // getopt_long wants terminated names; views need not be
    std::vector<option> longOptions;
    std::string shortOptions;
};

OptionTable makeTable(const ProgramSpec& program) {
    OptionTable table;
    table.specs.assign(program.options.begin(), program.options.end());
    OptionSpec help = helpOption;
    help.shortName = program.helpShortName;
    OptionSpec version = versionOption;
    version.shortName = program.versionShortName;
    table.specs.push_back(help);
    table.specs.push_back(version);

    // '+': stop at the first operand; ':': a missing value is told apart from an unknown option.
    table.shortOptions = program.optionsEndAtFirstOperand ? "+:" : ":";
    for (const OptionSpec& spec : table.specs) {
        if (spec.longName.empty()) {
            throw std::logic_error("every option needs a long name");
        }
        table.names.emplace_back(spec.longName);
    }
    for (size_t k = 0; k < table.specs.size(); ++k) {
        const OptionSpec& spec = table.specs[k];
        const bool takesValue = !spec.valueName.empty();
        table.longOptions.push_back({table.names[k].c_str(),
                                     takesValue ? required_argument : no_argument, nullptr,
                                     firstOptionId + static_cast<int>(k)});
        if (spec.shortName != 0) {
            table.shortOptions += spec.shortName;
            if (takesValue) {
                table.shortOptions += ':';
            }
        }
    }
    table.longOptions.push_back({nullptr, 0, nullptr, 0});
    return table;
}

std::string displayName(const OptionSpec& spec) {
    return "--" + std::string(spec.longName);
}

// The option word as the user typed it, without any "=value".
std::string typedName(const std::string& word) {
    return word.substr(0, word.find('='));
}

// getopt_long returns '?' both for a name it does not know and for a prefix that fits several;
// the user deserves to know which.
std::string unknownOptionMessage(const OptionTable& table, const std::string& word) {
    const std::string name = typedName(word);
    if (name.size() > 2 && name.starts_with("--")) {
        const std::string_view prefix = std::string_view(name).substr(2);
        std::string candidates;
        int matches = 0;
        for (const OptionSpec& spec : table.specs) {
            if (spec.longName.starts_with(prefix)) {
                candidates += (matches++ == 0 ? "" : ", ") + displayName(spec);
            }
        }
        if (matches > 1) {
            return "option '" + name + "' is ambiguous (" + candidates + ")";
        }
    }
    return "unknown option '" + name + "'";
}

} // namespace

bool CommandLine::has(std::string_view longName) const {
    return std::any_of(options.begin(), options.end(),
                       [&](const GivenOption& given) { return given.spec->longName == longName; });
}

const std::string* CommandLine::value(std::string_view longName) const {
    const std::string* found = nullptr;
    for (const GivenOption& given : options) {
        if (given.spec->longName == longName) {
            found = &given.value;
        }
    }
    return found;
}

std::vector<std::string> CommandLine::values(std::string_view longName) const {
    std::vector<std::string> found;
    for (const GivenOption& given : options) {
        if (given.spec->longName == longName) {
            found.push_back(given.value);
        }
    }
    return found;
}

CommandLine parseCommandLine(const ProgramSpec& program,
                             const std::vector<std::string>& arguments) {
    const OptionTable table = makeTable(program);

    std::vector<std::string> words{std::string(program.name)};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    const int argc = static_cast<int>(words.size());

    CommandLine line;
    std::vector<int> uses(table.specs.size(), 0);
    optind = 0; // glibc starts a fresh scan, so that one process may parse several lines
    opterr = 0; // the messages are ours
    for (;;) {
        const int id = getopt_long(argc, argv.data(), table.shortOptions.c_str(),
                                   table.longOptions.data(), nullptr);
        if (id == -1) {
            break;
        }
        // The word just read; getopt_long has already moved past it (and its value).
        const std::string word = optind - 1 < argc && argv[optind - 1] ? argv[optind - 1] : "";
        if (id == ':' || id == '?') {
            // optopt names the option when it is known: by its id, or by its letter.
            const OptionSpec* known = nullptr;
            for (size_t k = 0; k < table.specs.size(); ++k) {
                if (optopt == firstOptionId + static_cast<int>(k) ||
                    (optopt != 0 && optopt == table.specs[k].shortName)) {
                    known = &table.specs[k];
                }
            }
            if (id == ':') {
                throw UsageError("option '" + (known ? displayName(*known) : typedName(word)) +
                                 "' needs a value (" + std::string(known ? known->valueName : "") +
                                 ")");
            }
            if (known != nullptr) {
                throw UsageError("option '" + displayName(*known) + "' takes no value");
            }
            if (optopt != 0) {
                throw UsageError(std::string("unknown option '-") + static_cast<char>(optopt) +
                                 "'");
            }
            throw UsageError(unknownOptionMessage(table, word));
        }
        // A long option comes back as its id, a short one as its letter.
        size_t index = static_cast<size_t>(id - firstOptionId);
        if (id < firstOptionId) {
            index = 0;
            while (table.specs[index].shortName != id) {
                ++index;
            }
        }
        const OptionSpec& spec = table.specs[index];
        if (index == table.specs.size() - 2) {
            line.help = true;
            return line;
        }
        if (index == table.specs.size() - 1) {
            line.version = true;
            return line;
        }
        if (++uses[index] > 1 && !spec.repeatable) {
            throw UsageError("option '" + displayName(spec) + "' may be given only once");
        }
        // The table outlives this call only as the caller's; point at the caller's entry.
        line.options.push_back({&program.options[index], optarg ? optarg : ""});
    }
    for (int k = optind; k < argc; ++k) {
        line.operands.push_back(argv[k]);
    }
    return line;
}
