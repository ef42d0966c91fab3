/*
 * Checks the text a Trace writes and how it behaves when nothing is being traced. The line tests
 * write through a temporary stream that tracedLines attaches, then compare what it reads back; the
 * others use a Trace that was never opened or whose path cannot be created. Time stamps differ
 * from run to run, so they are cut off before text is compared and checked only by order or
 * against now().
 */
#include "Trace.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// Returns the lines `write` produced, each with its newline. The stream belongs to this function,
// so it can still be rewound and read after trace.close().
std::vector<std::string> tracedLines(const std::function<void(Trace&)>& write) {
    std::FILE* stream = std::tmpfile();
    {
        Trace trace;
        trace.attach(stream);
        write(trace);
        EXPECT_TRUE(trace.close());
    }
    std::rewind(stream);
    std::vector<std::string> lines;
    char line[2048];
    while (std::fgets(line, sizeof line, stream)) {
        lines.emplace_back(line);
    }
    std::fclose(stream);
    return lines;
}

// Drops the time stamp, which is checked on its own.
std::string withoutTime(const std::string& line) {
    return line.substr(line.find(' ') + 1);
}

TEST(Trace, OneLinePerPacketAnswerAndEvent) {
    const uint8_t packet[] = {0x20, 0x00, 0x0f, 0xa5};
    const uint8_t answer[] = {0x03, 0x01};
    std::vector<std::string> lines = tracedLines([&](Trace& trace) {
        trace.event(1, "open");
        trace.packet(1, packet, sizeof packet);
        trace.answer(1, answer, sizeof answer, "short");
        // No bytes at all: a null pointer with length 0 must give length 0 and "-".
        trace.packet(12, nullptr, 0, "unknown-kind");
        trace.event(1, "close");
    });
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(withoutTime(lines[0]), "1 ! open\n");
    EXPECT_EQ(withoutTime(lines[1]), "1 > 4 20000fa5\n");
    EXPECT_EQ(withoutTime(lines[2]), "1 < 2 0301 short\n");
    EXPECT_EQ(withoutTime(lines[3]), "12 > 0 - unknown-kind\n");
    EXPECT_EQ(withoutTime(lines[4]), "1 ! close\n");
    unsigned long long previous = 0;
    for (const std::string& line : lines) {
        // stoull stops at the blank after the digits, so the whole line can be passed.
        const unsigned long long time = std::stoull(line);
        EXPECT_GE(time, previous) << "time stamps never go back";
        previous = time;
    }
}

TEST(Trace, APacketCanCarryTheTimeItWasTakenRatherThanTraced) {
    const uint8_t packet[] = {0x20, 0x00};
    unsigned long long taken = 0;
    std::vector<std::string> lines = tracedLines([&](Trace& trace) {
        taken = trace.now();
        // The board answers in between; the packet's line still says when it came.
        while (trace.now() < taken + 2000) {
        }
        trace.packet(0, packet, sizeof packet, nullptr, taken);
        trace.answer(0, packet, 1);
    });
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(std::stoull(lines[0]), taken);
    // The answer was given no stamp, so it carries the time of its call, after the wait.
    EXPECT_GE(std::stoull(lines[1]), taken + 2000);
}

TEST(Trace, WritesNothingWhenOff) {
    Trace trace;
    const uint8_t packet[] = {0x30};
    EXPECT_FALSE(trace.enabled());
    trace.packet(0, packet, 1);
    EXPECT_TRUE(trace.flush());
    EXPECT_TRUE(trace.close());
}

TEST(Trace, ReportsAFileItCannotCreate) {
    Trace trace;
    EXPECT_FALSE(trace.open("/nonexistent-folder/trace.txt"));
    EXPECT_FALSE(trace.enabled());
}

} // namespace
