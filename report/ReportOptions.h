// kerbitreport's command line, parsed apart from what it makes happen.
#pragma once

#include "Detections.h"
#include "ModelParameters.h"

#include <optional>
#include <string>
#include <vector>

// One run of a comparison: its label (a number for a parameter sweep) and its result file.
struct CompareRun {
    std::string label;
    std::string path;
};

struct ReportOptions {
    int circuit = -1;
    bool saf = false;
    std::optional<std::string> voltage;
    std::optional<std::string> current;
    std::string output = "kerbit-report";
    bool outputGiven = false;
    bool predict = false;
    ModelParameters parameters; // defaults unless --param changed them
    double subsetSeconds = 60;  // the exact step's valve
    // --compare LABEL=FILE...: several runs of one method side by side.
    std::vector<CompareRun> compare;
    Method compareMethod = Method::voltage;
    // --campaign DIR: a kerbitsweep campaign folder.
    std::optional<std::string> campaign;
    bool quiet = false;
    bool help = false;
    bool version = false;
};

// Throws ReportError with status 2 for bad usage (its message without the program name).
ReportOptions parseReportOptions(int argc, char** argv);

// The text of --help.
std::string reportUsage();
