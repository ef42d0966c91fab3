// How failures of the bound libraries reach Python: as the exceptions of kerbit._errors.
#pragma once

#include <string>

// A device library call that returned a non-zero status; becomes kerbit.KerbitError.
struct StatusError {
    std::string call;
    int status;
    std::string detail; // what the caller adds, may be empty
};

// Throws StatusError unless the status is KERBIT_OK.
void checkStatus(const char* call, int status);

// The status's name in Kerbit.h ("KERBIT_IO_FAILED"), or "unknown status".
const char* statusName(int status);
