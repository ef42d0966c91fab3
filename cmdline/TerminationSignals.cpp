/*
 * Installs one handler for SIGINT and SIGTERM that runs the stored clean-up and ends the process.
 */
#include "TerminationSignals.h"

#include <csignal>
#include <unistd.h>

namespace {

void (*terminationCleanUp)() = nullptr;

extern "C" void endOnTerminationSignal(int signal) {
    if (terminationCleanUp)
        terminationCleanUp();
    // _exit skips atexit handlers and stdio flushing, which a handler must not run; SIGINT (2)
    // gives 130.
    _exit(128 + signal);
}

} // namespace

void endOnTerminationSignals(void (*cleanUp)()) {
    // Set before the handlers are installed, so the first signal already finds it.
    terminationCleanUp = cleanUp;
    struct sigaction action {};
    action.sa_handler = endOnTerminationSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}
