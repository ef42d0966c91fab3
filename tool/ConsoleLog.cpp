/*
 * Filters printf-style messages by level against one global threshold and returns vfprintf's
 * result, or 0 for a suppressed message.
 */
#include "ConsoleLog.h"

#include <cstdarg>

int verbosityThreshold = 0;

int logPrint(std::FILE* stream, int level, const char* format, ...) {
    if (level < verbosityThreshold)
        return 0;
    std::va_list arguments;
    va_start(arguments, format);
    const int written = std::vfprintf(stream, format, arguments);
    va_end(arguments);
    return written;
}
