// What kerbitsweep shows while it runs: on a terminal a status line per running job and a
// total, redrawn in place; otherwise one plain line per finished job.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct RunningJobView {
    std::string name; // "kerbit3 c11-voltage-all": the chip (per chip) and the job
    int cellsDone = 0;
    int cells = 0;
    double seconds = 0;
    std::string note; // the chip's own count: "jobs 4/36"
};

struct TotalView {
    int jobsDone = 0;
    int jobs = 0;
    long cellsDone = 0;
    long cells = 0;
    std::optional<double> secondsLeft;
};

// "42 s", "3 min 05 s", "1 h 02 min".
std::string formatDuration(double seconds);

// The time left: the chunks still to run at the measured cost per chunk when there is one,
// else at the exchange's 10 ms per chunk, spread over the boards working.
struct Estimate {
    long chunksLeft = 0;
    long chunksMeasured = 0;    // chunks of the jobs finished so far in this run
    double secondsMeasured = 0; // their wall time
    int parallel = 1;
};
double secondsLeft(const Estimate& estimate);

std::string totalLine(const TotalView& total);
std::string jobLine(const RunningJobView& job);
// The block drawn on a terminal: the jobs, then the total, each cut to `width` columns.
std::vector<std::string> terminalLines(const std::vector<RunningJobView>& jobs,
                                       const TotalView& total, int width);
// The line printed for a finished job when standard error is no terminal; `note` (the chip's
// own count) in brackets after the time.
std::string finishedLine(const std::string& job, int cells, double seconds, const TotalView& total,
                         const std::string& note = "");

// Writes the progress and messages to standard error.
class ProgressPrinter {
  public:
    enum class Mode { terminal, plain, quiet };
    explicit ProgressPrinter(Mode mode, int fd = 2) : mode(mode), fd(fd) {}

    Mode kind() const { return mode; }
    // Redraws the status block (terminal only).
    void show(const std::vector<RunningJobView>& jobs, const TotalView& total);
    void jobFinished(const std::string& job, int cells, double seconds, const TotalView& total,
                     const std::string& note = "");
    // A message line kept above the status block; errors are printed even when quiet.
    void message(const std::string& text, bool isError);
    // Takes the status block off the screen.
    void clear();

  private:
    void write(const std::string& text);
    Mode mode;
    int fd;
    int drawnLines = 0;
    std::vector<std::string> lastBlock;
};
