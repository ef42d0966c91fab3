/*
 * Turns job counts and times into progress text and writes it to a file descriptor. The free
 * functions only build strings, so they can be checked without a terminal; ProgressPrinter picks
 * by mode which of them reach the descriptor. Its show(), message() and clear() share drawnLines,
 * the number of lines now on the screen, and lastBlock, their text. Both must match what was last
 * written, or the next erase starts on the wrong line.
 */
#include "Progress.h"

#include "Protocol.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// The exchange's pause per chunk.
constexpr double secondsPerChunk = std::chrono::duration<double>(kChunkPause).count();

// A pipe or file has no window size, and some terminals report zero columns; both count as 80.
int terminalWidth(int fd) {
    winsize size{};
    if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    return 80;
}

std::string cut(const std::string& line, int width) {
    // One column short of the width: a full line would wrap on some terminals.
    const std::size_t room = std::size_t(std::max(width - 1, 10));
    return line.size() <= room ? line : line.substr(0, room);
}

} // namespace

std::string formatDuration(double seconds) {
    // Rounding comes before the unit is chosen, so 59.6 gives 60 and prints "1 min 00 s", not "60
    // s".
    const long total = std::lround(std::max(seconds, 0.0));
    char text[48];
    if (total < 60) {
        std::snprintf(text, sizeof text, "%ld s", total);
    } else if (total < 3600) {
        std::snprintf(text, sizeof text, "%ld min %02ld s", total / 60, total % 60);
    } else {
        // Seconds are dropped here: 3725 / 3600 is 1 and 3725 / 60 % 60 is 2, giving "1 h 02 min".
        std::snprintf(text, sizeof text, "%ld h %02ld min", total / 3600, total / 60 % 60);
    }
    return text;
}

double secondsLeft(const Estimate& e) {
    // Both measured values must be positive, which also keeps the division away from zero.
    const double perChunk = e.chunksMeasured > 0 && e.secondsMeasured > 0
                                ? e.secondsMeasured / double(e.chunksMeasured)
                                : secondsPerChunk;
    return double(e.chunksLeft) * perChunk / double(std::max(e.parallel, 1));
}

std::string totalLine(const TotalView& t) {
    // Integer division rounds down, so 120 of 1128 cells is 10 % and 100 % waits for the last
    // cell. A campaign without cells counts as complete.
    const int percent = t.cells > 0 ? int(100 * t.cellsDone / t.cells) : 100;
    std::string line = "jobs " + std::to_string(t.jobsDone) + "/" + std::to_string(t.jobs) +
                       ", cells " + std::to_string(t.cellsDone) + "/" + std::to_string(t.cells) +
                       " (" + std::to_string(percent) + " %)";
    if (t.secondsLeft) {
        line += ", about " + formatDuration(*t.secondsLeft) + " left";
    }
    return line;
}

std::string jobLine(const RunningJobView& job) {
    char text[160];
    // snprintf cuts this part at 159 characters; the note is appended outside the buffer and is
    // not cut here.
    std::snprintf(text, sizeof text, "  %-24s cell %3d/%-3d %s", job.name.c_str(), job.cellsDone,
                  job.cells, formatDuration(job.seconds).c_str());
    return job.note.empty() ? std::string(text) : std::string(text) + "  " + job.note;
}

std::vector<std::string> terminalLines(const std::vector<RunningJobView>& jobs,
                                       const TotalView& total, int width) {
    std::vector<std::string> lines;
    for (const RunningJobView& job : jobs) {
        lines.push_back(cut(jobLine(job), width));
    }
    lines.push_back(cut(totalLine(total), width));
    return lines;
}

std::string finishedLine(const std::string& job, int cells, double seconds, const TotalView& total,
                         const std::string& note) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f s", seconds);
    return "[" + std::to_string(total.jobsDone) + "/" + std::to_string(total.jobs) + "] " + job +
           " done: " + std::to_string(cells) + " cells in " + text +
           (note.empty() ? "" : " (" + note + ")") +
           (total.secondsLeft && total.jobsDone < total.jobs
                ? ", about " + formatDuration(*total.secondsLeft) + " left"
                : "");
}

void ProgressPrinter::write(const std::string& text) {
    // The system may accept only part of the text, so each round goes on from the first byte not
    // yet written.
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) {
            return; // a closed standard error must not stop the campaign
        }
        done += std::size_t(n);
    }
}

void ProgressPrinter::clear() {
    if (mode != Mode::terminal || drawnLines == 0) {
        return;
    }
    // Back to the first line of the block, then erase to the end of the screen.
    write("\r\x1b[" + std::to_string(drawnLines) + "A\x1b[J");
    // With the count at zero, a second clear() does nothing and the next show() erases nothing.
    drawnLines = 0;
}

void ProgressPrinter::show(const std::vector<RunningJobView>& jobs, const TotalView& total) {
    if (mode != Mode::terminal) {
        return;
    }
    const std::vector<std::string> block = terminalLines(jobs, total, terminalWidth(fd));
    std::string text;
    if (drawnLines > 0) {
        // Each line ends in a newline, so the cursor rests just below the block and moving up
        // drawnLines rows reaches its first line. This holds only while no line wraps, which cut()
        // sees to.
        text = "\r\x1b[" + std::to_string(drawnLines) + "A\x1b[J";
    }
    for (const std::string& line : block) {
        text += line + "\n";
    }
    write(text);
    drawnLines = int(block.size());
    lastBlock = block;
}

void ProgressPrinter::jobFinished(const std::string& job, int cells, double seconds,
                                  const TotalView& total, const std::string& note) {
    if (mode == Mode::plain) {
        write(finishedLine(job, cells, seconds, total, note) + "\n");
    }
}

void ProgressPrinter::message(const std::string& text, bool isError) {
    if (mode == Mode::quiet && !isError) {
        return;
    }
    // Taken before clear(), which sets drawnLines to zero.
    const int redraw = drawnLines;
    clear();
    write(text + "\n");
    // The block is repeated from lastBlock, as no job data is at hand here; the next show() brings
    // new numbers. Outside terminal mode drawnLines stays zero and this is skipped.
    if (redraw > 0) {
        std::string again;
        for (const std::string& line : lastBlock) {
            again += line + "\n";
        }
        write(again);
        drawnLines = redraw;
    }
}
