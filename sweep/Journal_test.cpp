/*
 * Checks the journal's text form in both modes, what the parser refuses, and how the writer
 * behaves on a good and on a failing descriptor. Lines are built with the same functions a
 * campaign would use and then parsed back. The writer test needs a writable /tmp and a system that
 * has /dev/full.
 */
#include "Journal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

TEST(Journal, LinesReadBackPerChipAndInPoolMode) {
    std::string error;
    const std::string perChip = journalLine("kerbit0", "c11-voltage-all", 1.5) +
                                journalLine("lot4-07", "c16-current-saf", 0.25);
    EXPECT_EQ(perChip, "done kerbit0 c11-voltage-all 1.500\ndone lot4-07 c16-current-saf 0.250\n");
    const auto chips = parseJournal(perChip, false, error);
    ASSERT_TRUE(chips) << error;
    EXPECT_DOUBLE_EQ(chips->entries.at({"lot4-07", "c16-current-saf"}).seconds, 0.25);
    EXPECT_EQ(chips->wholeLength, perChip.size());

    const std::string pool = poolJournalLine("c11-voltage-all", 2, "kerbit3");
    EXPECT_EQ(pool, "done c11-voltage-all 2.000 kerbit3\n");
    const auto pooled = parseJournal(pool, true, error);
    ASSERT_TRUE(pooled) << error;
    // Pool entries are looked up under an empty chip name; the board is in the entry instead.
    EXPECT_EQ(pooled->entries.at({"", "c11-voltage-all"}).board, "kerbit3");
}

TEST(Journal, ACutLastLineIsNotCountedAndIsCutOff) {
    std::string error;
    const std::string whole = journalLine("kerbit0", "c11-voltage-all", 1);
    const auto journal = parseJournal(whole + "done kerbit0 c14-vol", false, error);
    ASSERT_TRUE(journal) << error;
    EXPECT_EQ(journal->entries.size(), 1u);
    // The length stops after the first line's newline, so truncating to it removes just the cut
    // line.
    EXPECT_EQ(journal->wholeLength, whole.size());
}

TEST(Journal, AWholeLineThatIsNoJournalLineIsARefusal) {
    const struct {
        const char* text;
        bool pool;
        const char* error;
    } cases[] = {
        {"garbage line\n", false, "line 1 is not \"done CHIP JOB SECONDS\""},
        {"done kerbit0 c11-voltage-all 1.000\n\n", false,
         "line 2 is not \"done CHIP JOB SECONDS\""},
        {"done kerbit0 c11-voltage-all -1\n", false, "line 1 is not \"done CHIP JOB SECONDS\""},
        {"done kerbit0 c11-voltage-all 1.000\n", true, "line 1 is not \"done JOB SECONDS BOARD\""},
        {"done c11-voltage-all 1.000 kerbit0\n", false, "line 1 is not \"done CHIP JOB SECONDS\""},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(parseJournal(c.text, c.pool, error)) << c.text;
        EXPECT_EQ(error, c.error);
    }
}

TEST(Journal, AppendsWholeLinesAndSaysWhenAWriteFails) {
    char path[] = "/tmp/kerbitsweep-journal-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    std::string error;
    {
        // The block ends the writer's life, which closes fd before the file is read back.
        JournalWriter writer(fd);
        ASSERT_TRUE(writer.append("done a b 1.000\n", error)) << error;
    }
    char text[64] = {};
    const int reader = open(path, O_RDONLY);
    // "done a b 1.000" and its newline make 15 bytes.
    EXPECT_EQ(read(reader, text, sizeof text), 15);
    close(reader);
    unlink(path);

    // Opening /dev/full works, but each write to it fails with ENOSPC.
    JournalWriter full(open("/dev/full", O_WRONLY));
    EXPECT_FALSE(full.append("done a b 1.000\n", error));
    EXPECT_EQ(error, "cannot write the journal: No space left on device");
    error.clear();
    // error was cleared, so the same text can only come from the failure the writer kept.
    EXPECT_FALSE(full.append("done a c 1.000\n", error));
    EXPECT_EQ(error, "cannot write the journal: No space left on device");
}

} // namespace
