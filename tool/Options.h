// The command line of kerbittest: the option table, the scanner and the tool's option rules.
// Option handling only reads the command line; the tool's entry carries out what it asks for
// (see ToolActions.h).
#pragma once

#include "RunSettings.h"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

// One option: its name, matched exactly against a whole argument, and whether the next
// argument is its parameter.
struct OptionEntry {
    const char* name;
    bool takesParameter;
};

// The options in slot order (see OptionSlot).
extern const std::array<OptionEntry, optionCount> optionTable;

extern const char* const versionString;

// What a command line can ask the tool to do, in table order (see actionTable).
enum class ToolAction {
    writeAgModel, // the AG model of the circuit into the -agm file
    listCircuits,
    listDefects,
    listDevices,
    refuse,     // the refusal on standard error: the command line breaks a rule
    printUsage, // the version line and the usage text: nothing to run
    run,        // the test file against the chip
};
constexpr int toolActionCount = 7;

// A command line as read: its settings and the actions it asks for, to be carried out in order.
// The last action decides the exit status.
struct CommandLine {
    const char* programName = "kerbittest";
    RunSettings settings;
    std::vector<ToolAction> actions;
    std::string refusal;            // what `refuse` prints
    const char* testFile = nullptr; // what `run` tests
};

// Fills `values` (one slot per option) from argv[1..argc-1]. Returns the index of the test
// file (always the last argument), argc when every argument was an option or a parameter, or
// -1 after printing why the command line cannot be scanned. The slots scanned before an error
// keep their values.
int scanArguments(int argc, char** argv, std::span<const OptionEntry> options,
                  std::span<std::optional<std::string>> values);

// Reads the command line and applies the tool's rules. It prints only what the scan prints
// (its warnings and errors); everything else is left to the actions. Ends the process
// (ProcessExit -1) only when memory runs out.
CommandLine handleOptions(int argc, char** argv);

// The version line and the usage text on standard output.
void printUsage(const char* programName);

// "\nWarning: <text>\n" on standard output while the log is unfiltered.
void printWarning(const char* text);

// Reads a number the way the command line takes it: leading blanks and a sign allowed,
// trailing text ignored, the value read as unsigned and kept as a signed int, so "-5" and
// values of 2^31 or more come out negative. A value that does not fit 32 bits comes out as -1
// rather than wrapping round to a small number. Empty when no digit follows.
std::optional<int> parseOptionNumber(const std::string& text);

// Back to the state before any command line was handled: the log threshold.
void resetOptionState();
