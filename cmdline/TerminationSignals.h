// How our POSIX programs end on SIGINT and SIGTERM.
#pragma once

// SIGINT and SIGTERM end the program at once with 128 + the signal, after `cleanUp` (which must
// be async-signal-safe; null: nothing to clean up). For programs whose files are put in place
// whole, so that ending at any moment leaves nothing half written.
void endOnTerminationSignals(void (*cleanUp)() = nullptr);
