// The command line of kerbitsweep.
#pragma once

#include "CommandLine.h"

#include <optional>
#include <string>
#include <vector>

enum class Method { voltage, current };
enum class Selection { all, saf };

struct SweepOptions {
    std::vector<int> circuits; // ascending, each once; empty: all
    std::vector<Method> methods{Method::voltage, Method::current}; // in the order given
    Selection selection = Selection::all;
    std::string vectorFile; // empty with exhaustive
    bool exhaustive = false;
    int stallSeconds = 60; // a job silent for this long (plus its cells' time) has a hung board
    std::string outputFolder;
    std::string kerbitreportPath; // empty: beside kerbitsweep
    std::string chipsFile;        // lines "PATH NAME"; empty: chips named by their paths
    bool pool = false;            // one campaign spread over boards known to be alike
    bool addChips = false;        // a resume takes boards the campaign does not have yet
    bool listChips = false;       // print the boards found, with paths and names, and exit
    bool restart = false;
    bool reports = true; // kerbitreport and the index at the end
    bool quiet = false;
    bool help = false;
    bool version = false;
};

// The options as data, for the command-line helper.
ProgramSpec sweepProgram(std::string_view version);

// The sweep's settings from a parsed command line. Throws UsageError.
SweepOptions readSweepOptions(const CommandLine& line);

// Parses argv[1..]. On failure returns none with the reason in `error` (a usage error).
std::optional<SweepOptions> parseSweepOptions(const std::vector<std::string>& arguments,
                                              std::string& error);

// "0-17", "11,16", "0-3,11": the circuits named, ascending and each once. None on bad text.
std::optional<std::vector<int>> parseCircuitList(const std::string& text, std::string& error);

std::string methodName(Method method);
std::string selectionName(Selection selection);

// The --help text.
std::string sweepUsage();
