/*
 * Runs the folder code against real files, links and FIFOs in a temporary directory, since its
 * rules depend on how the system answers. Each test opens the campaign folder below its own
 * scratch directory, sets up one situation and compares the state, the listing or the message.
 * Where only the start of a message matters, `rfind(text, 0)` equal to 0 serves as a "starts with"
 * test.
 */
#include "CampaignFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// `root` is only a name after SetUp: each test decides whether it becomes a folder or a link.
// `scratch` lies around it, giving the tests a place outside the campaign folder to link to.
class CampaignFolderTest : public testing::Test {
  protected:
    void SetUp() override {
        // A writable array, because mkdtemp puts the real name in place of the X characters.
        char pattern[] = "/tmp/campaign-folder-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        scratch = pattern;
        root = scratch + "/run";
    }
    // rm removes links without following them, so the links the tests make to outside places do no
    // harm here.
    void TearDown() override { std::system(("rm -rf '" + scratch + "'").c_str()); }
    std::string scratch;
    std::string root;
};

TEST_F(CampaignFolderTest, ALinkAsTheFolderItselfIsRefused) {
    ASSERT_EQ(mkdir((scratch + "/real").c_str(), 0700), 0);
    ASSERT_EQ(symlink((scratch + "/real").c_str(), root.c_str()), 0);
    std::string error;
    // `create` is true to show that it does not help: the open fails for the link, not with
    // ENOENT, so no mkdir is tried.
    EXPECT_FALSE(CampaignFolder::open(root, true, error));
    EXPECT_EQ(error, root + " is neither a campaign folder nor empty (a symbolic link)");
}

TEST_F(CampaignFolderTest, MadeWhenMissingThenEmptyThenACampaign) {
    std::string error;
    auto folder = CampaignFolder::open(root, true, error);
    ASSERT_TRUE(folder) << error;
    EXPECT_EQ(folder->state(), FolderState::empty);
    ASSERT_TRUE(folder->writeFile("campaign", "x\n", error)) << error;
    EXPECT_EQ(folder->state(), FolderState::campaign);
    std::string text;
    ASSERT_TRUE(folder->readFile("campaign", 100, text, error));
    EXPECT_EQ(text, "x\n");
    // The file has 2 bytes against a limit of 1, so the size test refuses it before reading; 1 >>
    // 20 is 0, hence the "0 MiB" below.
    EXPECT_FALSE(folder->readFile("campaign", 1, text, error));
    EXPECT_EQ(error, root + "/campaign is larger than the 0 MiB read");
}

TEST_F(CampaignFolderTest, SubfoldersAreMadeStepByStepAndNeverThroughALink) {
    std::string error;
    auto folder = CampaignFolder::open(root, true, error);
    ASSERT_TRUE(folder) << error;
    EXPECT_TRUE(folder->subfolder(".partial/kerbit0", error).valid()) << error;
    ASSERT_EQ(symlink(scratch.c_str(), (root + "/reports").c_str()), 0);
    // mkdirat answers EEXIST for "reports" and the open without following then fails, so the
    // second step is not reached. The stat below proves that no kerbit0 appeared at the link's
    // target.
    EXPECT_FALSE(folder->subfolder("reports/kerbit0", error).valid());
    EXPECT_EQ(error.rfind(root + "/reports is a symbolic link;", 0), 0u) << error;
    struct stat status {};
    EXPECT_NE(stat((scratch + "/kerbit0").c_str(), &status), 0);
}

TEST_F(CampaignFolderTest, UnsafeEntriesAreNamedAtAnyDepth) {
    std::string error;
    auto folder = CampaignFolder::open(root, true, error);
    ASSERT_TRUE(folder) << error;
    // kerbit0 does not exist yet, and a missing entry is accepted.
    EXPECT_EQ(folder->unsafeEntry({"kerbit0"}, {}), "");
    ASSERT_TRUE(folder->subfolder("kerbit0/deep", error).valid());
    ASSERT_EQ(mkfifo((root + "/kerbit0/deep/c11-voltage-all.log").c_str(), 0600), 0);
    EXPECT_EQ(folder->unsafeEntry({}, {}), ""); // not a name of ours
    // The same tree is now refused because kerbit0 is listed: the check descends through "deep"
    // and finds the FIFO two levels down.
    EXPECT_EQ(folder->unsafeEntry({"kerbit0"}, {})
                  .rfind(root + "/kerbit0/deep/c11-voltage-all.log is a FIFO;", 0),
              0u);
    ASSERT_EQ(symlink("/dev/null", (root + "/c11-voltage-all.tst").c_str()), 0);
    // Reported as a link, not as the device it points to, since the entry itself is examined. The
    // chip list is empty, so the FIFO from before does not come first.
    EXPECT_EQ(folder->unsafeEntry({}, {"c11-voltage-all.tst"})
                  .rfind(root + "/c11-voltage-all.tst is a symbolic link;", 0),
              0u);
}

TEST_F(CampaignFolderTest, OwnFilesAreOpenedOnlyWhenPlainWithOneLink) {
    std::string error;
    auto folder = CampaignFolder::open(root, true, error);
    ASSERT_TRUE(folder) << error;
    const int fd = openOwnFile(folder->fd(), "journal", false, true, error, "journal");
    ASSERT_GE(fd, 0) << error;
    close(fd);
    // The second name lies outside the campaign folder, yet the link count of 2 shows on the file
    // itself.
    ASSERT_EQ(link((root + "/journal").c_str(), (scratch + "/elsewhere").c_str()), 0);
    // Asks for truncation as well, the case where accepting the file would also empty it under its
    // other name.
    EXPECT_LT(openOwnFile(folder->fd(), "journal", true, false, error, "journal"), 0);
    EXPECT_EQ(error.rfind("journal has other links (2);", 0), 0u) << error;
    ASSERT_EQ(mkfifo((root + "/c.log").c_str(), 0600), 0);
    // A FIFO is refused at once, not waited on for a reader.
    EXPECT_LT(openOwnFile(folder->fd(), "c.log", true, false, error, "c.log"), 0);
    EXPECT_EQ(error.rfind("c.log is a FIFO;", 0), 0u) << error;
}

TEST_F(CampaignFolderTest, AStartKilledBeforeItsCampaignFileIsMadeAgainOnlyUnderOurLock) {
    std::string error;
    auto folder = CampaignFolder::open(root, true, error);
    ASSERT_TRUE(folder) << error;
    // Killed while it wrote the journal: the journal's temporary is there, not the journal.
    for (const char* name : {"vectors.tst", "plan", "chips", ".journal.0123456789ab.tmp"}) {
        ASSERT_TRUE(folder->writeFile(name, "x", error)) << error;
    }
    ASSERT_TRUE(folder->subfolder(".partial", error).valid()) << error;
    EXPECT_EQ(folder->state(), FolderState::foreign) << "without our lock these may be the user's";
    // The lock is the only thing added, so it alone turns the answer from foreign to empty.
    ASSERT_TRUE(folder->writeFile(".lock", "", error)) << error;
    EXPECT_EQ(folder->state(), FolderState::empty);
    // The second name has the form of a temporary, but of a file that a start does not write, so
    // the form alone is not enough. Each file is removed before the next, so each is judged by
    // itself.
    for (const char* name : {"notes.txt", ".notes.txt.0123456789ab.tmp"}) {
        ASSERT_TRUE(folder->writeFile(name, "x", error)) << error;
        EXPECT_EQ(folder->state(), FolderState::foreign) << name << " is someone else's";
        ASSERT_EQ(unlinkat(folder->fd(), name, 0), 0);
    }
}

TEST_F(CampaignFolderTest, ClearRemovesOursAndLeavesTheRest) {
    std::string error;
    auto folder = CampaignFolder::open(root, true, error);
    ASSERT_TRUE(folder) << error;
    for (const char* name : {"campaign", "journal", "plan", "notes.txt"}) {
        ASSERT_TRUE(folder->writeFile(name, "x", error));
    }
    ASSERT_TRUE(folder->subfolder("kerbit0/inner", error).valid());
    ASSERT_TRUE(folder->subfolder("reports/c11", error).valid());
    // Most fixed names, such as vectors and index.html, are absent here, so this also shows that
    // clearing skips what is missing. The folders hold subfolders, which must go before them.
    ASSERT_TRUE(folder->clear({"kerbit0"}, {}, error)) << error;
    EXPECT_EQ(entriesOf(folder->fd()), std::vector<std::string>{"notes.txt"});
}

TEST_F(CampaignFolderTest, TemporariesAreRemovedAndNothingElse) {
    std::string error;
    auto folder = CampaignFolder::open(root, true, error);
    ASSERT_TRUE(folder) << error;
    for (const char* name :
         {".c11-voltage-all.tst.0123456789ab.tmp", "c11-voltage-all.tst", ".tmp"}) {
        ASSERT_TRUE(folder->writeFile(name, "x", error));
    }
    ASSERT_TRUE(removeTemporaries(folder->fd(), error, root));
    EXPECT_EQ(entriesOf(folder->fd()), (std::vector<std::string>{".tmp", "c11-voltage-all.tst"}));
}

} // namespace
