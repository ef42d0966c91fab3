#include "Journal.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

TEST(Journal, RecordsReadBackAndACutLastLineIsNotCounted) {
    const std::string text = journalLine("c11-voltage-all", 1.5) +
                             journalLine("c16-current-saf", 0.25) + "done c17-voltage-all 0.1";
    const auto done = parseJournal(text);
    ASSERT_EQ(done.size(), 2u);
    EXPECT_DOUBLE_EQ(done.at("c11-voltage-all").seconds, 1.5);
    EXPECT_DOUBLE_EQ(done.at("c16-current-saf").seconds, 0.25);
    EXPECT_EQ(done.count("c17-voltage-all"), 0u);
    EXPECT_TRUE(parseJournal("garbage line\n\n").empty());
}

TEST(Journal, AppendsToTheFileOnDisk) {
    char folder[] = "/tmp/kerbitsweep-journal-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const Journal journal(std::string(folder) + "/journal");
    EXPECT_TRUE(journal.read().empty());
    std::string error;
    ASSERT_TRUE(journal.record("c01-voltage-all", 2, error)) << error;
    ASSERT_TRUE(journal.record("c02-voltage-all", 3, error)) << error;
    EXPECT_EQ(journal.read().size(), 2u);
    unlink((std::string(folder) + "/journal").c_str());
    rmdir(folder);

    const Journal nowhere("/nonexistent-folder/journal");
    EXPECT_FALSE(nowhere.record("c01-voltage-all", 2, error));
    EXPECT_NE(error.find("/nonexistent-folder/journal"), std::string::npos);
}

} // namespace
