// The exact step's progress on a terminal: a line that appears once the solver has worked for
// two seconds and is rewritten as it goes.
#pragma once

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
