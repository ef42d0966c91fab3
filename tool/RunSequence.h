// The test run: from device selection to the write-back of the results.
#pragma once

#include "RunSettings.h"

// Runs `testFile` with the settings handleOptions has read and checked; returns the exit
// status or throws ProcessExit.
int runSequence(const RunSettings& settings, const char* testFile);
