// The exact step's progress on a terminal: a line that appears once the solver has worked for
// two seconds and is rewritten as it goes.
#pragma once

#include <functional>
#include <mutex>

class SolverProgress {
  public:
    // For ExactLimits::progress; prints nothing unless standard error is a terminal. The
    // subsets are searched at once: the line shows the search that reported last.
    std::function<void(double seconds, double best, double bound)> callback();
    // Ends the line, if one was shown.
    void finish();

  private:
    std::mutex lock_;
    bool shown_ = false;
    double lastShown_ = 0;
};
