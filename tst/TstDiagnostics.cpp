/*
 * Prints a progress line in two halves and throws content errors as TstError.
 */
#include "TstDiagnostics.h"

#include "TstError.h"

#include <cstdio>
#include <string>

void progressBegin(const char* text, bool quiet) {
    if (quiet)
        return;
    std::printf("\n%s... ", text);
    // Without a line end, buffered output could stay unseen until the read is over.
    std::fflush(stdout);
}

void progressDone(bool quiet) {
    if (quiet)
        return;
    std::printf("OK\n");
    std::fflush(stdout);
}

void fatalError(const char* message, int32_t line) {
    std::string text = line == -1 ? "\nError: " : "\nError at line " + std::to_string(line) + ": ";
    text += message;
    text += "!\n";
    throw TstError{14, true, line, text};
}
