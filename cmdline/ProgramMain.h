// The frame of a GNU-style program's main(): --help and --version, usage errors as
// `program: message` with a hint and exit 2, failures as `program: message` with exit 1.
#pragma once

#include "CommandLine.h"

#include <functional>
#include <stdexcept>

// A failure that ends the program with a status of its own (1 unless said otherwise).
class ProgramError : public std::runtime_error {
  public:
    explicit ProgramError(const std::string& message, int status = 1)
        : std::runtime_error(message), status(status) {}
    int status;
};

inline constexpr int exitFailure = 1;
inline constexpr int exitUsage = 2;

// Parses argv, answers --help and --version, and otherwise runs `body` with the command line.
// UsageError from the parse or from `body` exits 2; ProgramError its status; any other
// exception 1. A failed write of standard output is a failure too.
int runProgram(const ProgramSpec& program, int argc, char** argv,
               const std::function<int(const CommandLine&)>& body);
