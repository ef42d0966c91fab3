// Reads the result files of a report and checks that they fit the circuit, the selection and
// each other. Every mismatch is a ReportError naming the file and what differs.
#pragma once

#include "Detections.h"

#include <optional>
#include <string>

struct ResultPaths {
    std::optional<std::string> voltage;
    std::optional<std::string> current;
};

// The report's input without predictions. Throws ReportError (status 1).
ReportInput readResultFiles(int circuit, bool saf, const ResultPaths& paths);

// One file, with its vectors' input columns in `inputs`.
MethodResults readResultFile(int circuit, bool saf, const std::string& path,
                             std::vector<std::string>& inputs);
