// The last step of every run: console output that did not arrive makes the run a failure.
#pragma once

// Flushes standard output and standard error and returns the exit status to end with: -1
// instead of 0 when either could not take everything written to it (the status of a run that
// failed already stays). A failed standard output is reported on standard error as
// "Write error on standard output: %s\n".
int checkConsoleOutput(int status);
