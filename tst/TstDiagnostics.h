// The reader's progress line and its content errors.
#pragma once

#include <cstdint>

// Prints "\n%s... " on standard output and flushes it, unless quiet.
void progressBegin(const char* text, bool quiet);

// Prints "OK\n" on standard output and flushes it, unless quiet.
void progressDone(bool quiet);

// Ends the read: throws TstError (status 14, standard error) with "\nError at line %d: %s!\n",
// or "\nError: %s!\n" when the line is -1. Printed whatever the quiet setting.
[[noreturn]] void fatalError(const char* message, int32_t line);
