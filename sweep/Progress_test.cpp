/*
 * Checks the progress texts against exact strings and the printer through a pipe. The formatting
 * functions are called directly with small hand-made views, while printed() runs the same calls in
 * a given mode and returns the bytes written, so the modes can be compared.
 */
#include "Progress.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

TEST(Progress, Durations) {
    // 0.4 rounds down to zero, and the negative time below is raised to zero first.
    EXPECT_EQ(formatDuration(0.4), "0 s");
    EXPECT_EQ(formatDuration(42), "42 s");
    EXPECT_EQ(formatDuration(185), "3 min 05 s");
    EXPECT_EQ(formatDuration(3725), "1 h 02 min");
    EXPECT_EQ(formatDuration(-3), "0 s");
}

TEST(Progress, TimeLeftStartsFromTenMillisecondsPerChunkThenFromWhatWasMeasured) {
    // Nothing measured: 1000 chunks at 0.01 s are 10 s, shared by 4 boards.
    EXPECT_DOUBLE_EQ(secondsLeft({1000, 0, 0, 4}), 2.5);
    // 200 chunks took 4 s: 20 ms each.
    EXPECT_DOUBLE_EQ(secondsLeft({1000, 200, 4, 4}), 5.0);
    EXPECT_DOUBLE_EQ(secondsLeft({0, 200, 4, 4}), 0.0);
}

TEST(Progress, TheTotalShowsJobsCellsAndTimeLeft) {
    // 100 * 120 / 1128 is 10.6, cut to 10.
    EXPECT_EQ(totalLine({3, 36, 120, 1128, 80.0}),
              "jobs 3/36, cells 120/1128 (10 %), about 1 min 20 s left");
    EXPECT_EQ(totalLine({0, 2, 0, 20, std::nullopt}), "jobs 0/2, cells 0/20 (0 %)");
}

TEST(Progress, TerminalLinesAreOnePerJobAndTheTotalCutToTheWidth) {
    const std::vector<std::string> lines =
        terminalLines({{"kerbit0 c11-voltage-all", 4, 10, 1.2, "jobs 3/36"},
                       {"kerbit1 c16-current-all", 12, 64, 0.4, ""}},
                      {3, 36, 120, 1128, 80.0}, 80);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "  kerbit0 c11-voltage-all  cell   4/10  1 s  jobs 3/36");
    EXPECT_EQ(lines[1], "  kerbit1 c16-current-all  cell  12/64  0 s");
    // Width 31 leaves room for 30 characters, since one column stays free.
    for (const std::string& line :
         terminalLines({{"kerbit0 c11-voltage-all", 4, 10, 1.2, ""}}, {3, 36, 1, 2, 8.0}, 31)) {
        EXPECT_LE(line.size(), 30u);
    }
}

TEST(Progress, PlainLinePerFinishedJob) {
    EXPECT_EQ(finishedLine("c11-voltage-all", 10, 1.234, {3, 36, 120, 1128, 80.0}),
              "[3/36] c11-voltage-all done: 10 cells in 1.23 s, about 1 min 20 s left");
    // A time left is given here, but with all 36 jobs done it is not printed.
    EXPECT_EQ(finishedLine("c11-voltage-all", 10, 1.234, {36, 36, 1128, 1128, 0.0}),
              "[36/36] c11-voltage-all done: 10 cells in 1.23 s");
    EXPECT_EQ(finishedLine("kerbit2 c11-voltage-all", 10, 1.234, {3, 72, 120, 2256, 80.0},
                           "kerbit2: 2/36"),
              "[3/72] kerbit2 c11-voltage-all done: 10 cells in 1.23 s (kerbit2: 2/36), about 1 "
              "min 20 s left");
}

// What the printer writes, by mode.
std::string printed(ProgressPrinter::Mode mode) {
    // Everything is written before anything is read, so the output has to fit in the pipe's buffer
    // or write() would block.
    int pipeEnds[2];
    EXPECT_EQ(pipe(pipeEnds), 0);
    {
        ProgressPrinter printer(mode, pipeEnds[1]);
        // A pipe has no window size, so terminal mode lays the block out for 80 columns.
        printer.show({{"c11-voltage-all", 1, 10, 0, ""}}, {0, 2, 1, 20, 1.0});
        printer.message("kerbitsweep: note", false);
        printer.jobFinished("c11-voltage-all", 10, 1, {1, 2, 10, 20, 1.0});
        printer.message("kerbitsweep: error", true);
        printer.clear();
    }
    // read() reports the end only once the write end is closed; without this the loop below would
    // wait forever.
    close(pipeEnds[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, std::size_t(n));
    }
    close(pipeEnds[0]);
    return text;
}

TEST(Progress, PrinterModes) {
    // The status block and the finished job leave no trace in quiet mode; only the error does.
    EXPECT_EQ(printed(ProgressPrinter::Mode::quiet), "kerbitsweep: error\n");
    EXPECT_EQ(printed(ProgressPrinter::Mode::plain),
              "kerbitsweep: note\n[1/2] c11-voltage-all done: 10 cells in 1.00 s, about 1 s "
              "left\nkerbitsweep: error\n");
    // On a terminal the block is redrawn below each message, and taken away at the end.
    const std::string terminal = printed(ProgressPrinter::Mode::terminal);
    // The erase sequence is 8 bytes long, so this says it comes last. Its 2 stands for one job
    // line and the total.
    EXPECT_EQ(terminal.rfind("\r\x1b[2A\x1b[J"), terminal.size() - 8);
    // The note directly follows an erase, and the job line directly follows the note.
    EXPECT_NE(terminal.find("\x1b[Jkerbitsweep: note\n  c11-voltage-all"), std::string::npos);
}

} // namespace
