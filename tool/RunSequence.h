// The test run: from device selection to the write-back of the results.
#pragma once

// Runs the test file argv[testFileIndex] once handleOptions has returned it; returns the exit
// status or throws ProcessExit.
int runSequence(char** argv, int testFileIndex);
