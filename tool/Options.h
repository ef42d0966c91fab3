// The command line of kerbittest: the option table, the scanner and the tool's option rules.
#pragma once

#include "RunSettings.h"

#include <array>
#include <optional>
#include <span>
#include <string>

// One option: its name, matched exactly against a whole argument, and whether the next
// argument is its parameter.
struct OptionEntry {
    const char* name;
    bool takesParameter;
};

// The options in slot order (see OptionSlot).
extern const std::array<OptionEntry, optionCount> optionTable;

extern const char* const versionString;

// Fills `values` (one slot per option) from argv[1..argc-1]. Returns the index of the test
// file (always the last argument), argc when every argument was an option or a parameter, or
// -1 after printing why the command line cannot be scanned.
int scanArguments(int argc, char** argv, std::span<const OptionEntry> options,
                  std::span<std::optional<std::string>> values);

// Scans the command line into runSettings and applies the tool's rules. Returns what
// scanArguments returned. Listings, the device listing and every rule violation end the
// process by throwing ProcessExit after their messages.
int handleOptions(int argc, char** argv);

// The version line and the usage text on standard output, unless -quiet was scanned.
void printUsage(const char* programName);

// "\nWarning: <text>\n" on standard output while the log is unfiltered.
void printWarning(const char* text);

// Reads a number the way the command line takes it: leading blanks and a sign allowed,
// trailing text ignored, the value read as unsigned and kept as a signed int, so "-5" and
// values of 2^31 or more come out negative. A value that does not fit 32 bits comes out as -1
// rather than wrapping round to a small number. Empty when no digit follows.
std::optional<int> parseOptionNumber(const std::string& text);

// Back to the state before any command line was handled: runSettings and the log threshold.
void resetOptionState();
