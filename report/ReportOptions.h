// kerbitreport's command line, parsed apart from what it makes happen.
#pragma once

#include "ModelParameters.h"

#include <optional>
#include <string>
#include <vector>

struct ReportOptions {
    int circuit = -1;
    bool saf = false;
    std::optional<std::string> voltage;
    std::optional<std::string> current;
    std::string output = "kerbit-report";
    bool predict = false;
    ModelParameters parameters; // defaults unless --param changed them
    bool quiet = false;
    bool help = false;
    bool version = false;
};

// Throws ReportError with status 2 for bad usage (its message without the program name).
ReportOptions parseReportOptions(int argc, char** argv);

// The text of --help.
std::string reportUsage();
