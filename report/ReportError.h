// A reason kerbitreport stops: one line for "kerbitreport: ...", and the exit status.
#pragma once

#include <stdexcept>
#include <string>

struct ReportError : std::runtime_error {
    int status;
    ReportError(const std::string& message, int status = 1)
        : std::runtime_error(message), status(status) {}
};
