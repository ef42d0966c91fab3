/*
 * Checks the level filter of logPrint on a real file, comparing both the text that arrived and the
 * returned count. The threshold is a global, so the fixture puts it back to 0 after each case.
 */
#include "ConsoleLog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string contents(std::FILE* file) {
    // Repositioning is required between writing and reading on an update stream, and it also
    // flushes what logPrint left in the buffer.
    std::rewind(file);
    std::string text;
    // An int keeps EOF distinct from a byte of value 0xFF.
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file))
        text.push_back(static_cast<char>(c));
    return text;
}

struct LogCase {
    int threshold;
    int level;
    bool printed;
};

class LogPrintTest : public testing::TestWithParam<LogCase> {
  protected:
    void TearDown() override { verbosityThreshold = 0; }
};

TEST_P(LogPrintTest, PrintsWhenLevelReachesThreshold) {
    const LogCase& c = GetParam();
    // A file of this case's own: tmpfile() hands processes running at once the same file
    // under wine.
    const std::string path = testing::TempDir() + "consolelog_" + std::to_string(c.threshold) +
                             "_" + std::to_string(c.level) + ".txt";
    std::FILE* file = std::fopen(path.c_str(), "w+b");
    ASSERT_NE(file, nullptr) << path;
    verbosityThreshold = c.threshold;
    const int written = logPrint(file, c.level, "%2d|%s\n", 7, "abc");
    EXPECT_EQ(contents(file), c.printed ? " 7|abc\n" : "");
    // The seven characters are the 7 padded to two places, the bar, three letters and the newline.
    EXPECT_EQ(written, c.printed ? 7 : 0);
    std::fclose(file);
    std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Levels, LogPrintTest,
                         testing::Values(LogCase{0, 0, true}, LogCase{0, 1, true},
                                         LogCase{1, 0, false}, LogCase{1, 1, true},
                                         LogCase{2, 1, false}));

} // namespace
