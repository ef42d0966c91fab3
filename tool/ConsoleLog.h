// The console log through which the tool prints.
#pragma once

#include <cstdio>

// Level 0: informative text; level 1: data. A message prints when level >= threshold.
extern int verbosityThreshold;

// printf-style; prints nothing when the level is below the threshold. Adds no newline.
int logPrint(std::FILE* stream, int level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
