// The command line of our GNU-style programs: the options as a table of data, parsed by
// getopt_long into what was given, in order. Each program then reads the values it needs.
#pragma once

#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// One option of a program, as its --help lists it.
struct OptionSpec {
    std::string_view longName;  // without the two dashes: "circuit"
    char shortName = 0;         // 0: the long form only
    std::string_view valueName; // empty: a flag; else the value's name in --help ("N", "FILE")
    std::string_view help;      // what --help says; a '\n' starts an indented next line
    bool repeatable = false;    // false: a second use is bad usage, not a silent override
};

// A program's command line: its name, its options, and how --help introduces and ends them.
// --help and --version are added to every program's options.
struct ProgramSpec {
    std::string_view name;
    std::string_view version;
    std::span<const OptionSpec> options;
    std::string_view usage;    // "Usage: ..." and the description, before the option list
    std::string_view epilogue; // after the list: exit statuses, examples
    // True: the first operand ends the options (for programs that take a command after
    // theirs); false: options and operands mix, the GNU default.
    bool optionsEndAtFirstOperand = false;
    char helpShortName = 0; // a program that has always had -h for --help keeps it
    char versionShortName = 0;
};

// One option as given: which one, and its value ("" for a flag).
struct GivenOption {
    const OptionSpec* spec;
    std::string value;
};

struct CommandLine {
    std::vector<GivenOption> options; // in the order given
    std::vector<std::string> operands;
    bool help = false;    // --help was given: nothing else was checked after it
    bool version = false; // likewise --version

    bool has(std::string_view longName) const;
    // The value of an option given once, or nullptr when it was not given.
    const std::string* value(std::string_view longName) const;
    // Every value of a repeatable option, in the order given.
    std::vector<std::string> values(std::string_view longName) const;
};

// Bad usage: the message names the option and what is wrong, without the program's name.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Parses the arguments after the program's name. Throws UsageError on an unknown or
// ambiguous option, a missing or unwanted value, or a second use of an option that is not
// repeatable. Stops at --help or --version, which win over anything after them.
CommandLine parseCommandLine(const ProgramSpec& program, const std::vector<std::string>& arguments);

// The whole --help text: usage, the option list, the epilogue.
std::string helpText(const ProgramSpec& program);

// The option list alone, one option a line in the GNU layout, --help and --version last.
std::string optionList(const ProgramSpec& program);
