// The exact step's progress on a terminal: a line that appears once the solver has worked for
// two seconds and is rewritten as it goes, and the signals held while the output is moved.
#pragma once

#include <csignal>
#include <functional>

class SolverProgress {
  public:
    // For ExactLimits::progress; prints nothing unless standard error is a terminal.
    std::function<void(double seconds, double best, double bound)> callback();
    // Ends the line, if one was shown.
    void finish();

  private:
    bool shown_ = false;
    double lastShown_ = 0;
};

// Interrupt and terminate wait while it lives; a signal that came meanwhile ends the process
// when it goes, after the output set is whole or cleaned up.
class SignalsHeld {
  public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

  private:
    sigset_t before_;
};
