#include "CampaignFolder.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class Scratch {
  public:
    Scratch() {
        char pattern[] = "/tmp/kerbitsweep-folder-XXXXXX";
        root = mkdtemp(pattern);
    }
    ~Scratch() { std::system(("rm -rf '" + root + "'").c_str()); }
    void write(const std::string& name, const std::string& text) const {
        std::ofstream(root + "/" + name) << text;
    }
    bool has(const std::string& name) const {
        return access((root + "/" + name).c_str(), F_OK) == 0;
    }
    std::string root;
};

const CampaignSettings sample{"11,16", "voltage,current", "all", "file"};

TEST(CampaignFolder, SettingsReadBackAsWritten) {
    const auto parsed = parseSettings(settingsText(sample));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->circuits, "11,16");
    EXPECT_EQ(parsed->methods, "voltage,current");
    EXPECT_EQ(parsed->selection, "all");
    EXPECT_EQ(parsed->vectors, "file");
    EXPECT_FALSE(parseSettings("circuits 1\n"));
}

TEST(CampaignFolder, ChangesAreToldInWords) {
    EXPECT_TRUE(settingsChanges(sample, sample, false).empty());
    CampaignSettings other{"0-17", "voltage", "saf", "exhaustive"};
    EXPECT_EQ(settingsChanges(sample, other, true),
              (std::vector<std::string>{
                  "circuits 11,16 are now 0-17", "methods voltage,current are now voltage",
                  "it tested all defects (no --saf)", "it ran the vectors of a file"}));
    EXPECT_EQ(settingsChanges(sample, sample, true),
              std::vector<std::string>{"the vector file differs from the one it was started with"});
}

TEST(CampaignFolder, CircuitRanges) {
    EXPECT_EQ(circuitRanges({0, 1, 2, 3, 11}), "0-3,11");
    EXPECT_EQ(circuitRanges({11, 16}), "11,16");
    EXPECT_EQ(circuitRanges({5}), "5");
}

TEST(CampaignFolder, FolderStates) {
    Scratch scratch;
    EXPECT_EQ(inspectFolder(scratch.root + "/none"), FolderState::missing);
    EXPECT_EQ(inspectFolder(scratch.root), FolderState::empty);
    scratch.write(".lock", "123\n");
    EXPECT_EQ(inspectFolder(scratch.root), FolderState::empty);
    scratch.write("notes.txt", "mine");
    EXPECT_EQ(inspectFolder(scratch.root), FolderState::foreign);
    EXPECT_EQ(inspectFolder(scratch.root + "/notes.txt"), FolderState::notAFolder);
    std::string error;
    ASSERT_TRUE(CampaignFolder(scratch.root).start(sample, error)) << error;
    EXPECT_EQ(inspectFolder(scratch.root), FolderState::campaign);
}

TEST(CampaignFolder, TidyKeepsJournalledResultsAndRemovesTheRest) {
    Scratch scratch;
    const CampaignFolder folder(scratch.root);
    std::string error;
    ASSERT_TRUE(folder.start(sample, error));
    mkdir(folder.stagingFolder().c_str(), 0700);
    scratch.write(".partial/.c11-voltage-all.tst.abc123.tmp", "half");
    scratch.write(".partial/c11-voltage-all.tst", "whole but not kept");
    scratch.write(".kerbitsweep-Ab12Cd", "cut short");
    scratch.write("c11-voltage-all.tst", "kept");
    scratch.write("c16-voltage-all.tst", "moved in, never journalled");
    scratch.write("c16-voltage-all.log", "console");
    scratch.write("notes.txt", "the user's");
    ASSERT_TRUE(folder.tidy({"c11-voltage-all"}, error)) << error;
    EXPECT_TRUE(scratch.has("c11-voltage-all.tst"));
    EXPECT_FALSE(scratch.has("c16-voltage-all.tst"));
    EXPECT_TRUE(scratch.has("c16-voltage-all.log"));
    EXPECT_TRUE(scratch.has("notes.txt"));
    EXPECT_FALSE(scratch.has(".kerbitsweep-Ab12Cd"));
    EXPECT_FALSE(scratch.has(".partial/.c11-voltage-all.tst.abc123.tmp"));
    EXPECT_FALSE(scratch.has(".partial/c11-voltage-all.tst"));
    EXPECT_TRUE(scratch.has(".partial"));
}

TEST(CampaignFolder, KeepResultMovesTheStagedFileAndClearRemovesOnlyCampaignFiles) {
    Scratch scratch;
    const CampaignFolder folder(scratch.root);
    std::string error;
    ASSERT_TRUE(folder.start(sample, error));
    ASSERT_TRUE(folder.tidy({}, error));
    scratch.write(".partial/c11-voltage-all.tst", "result");
    ASSERT_TRUE(folder.keepResult("c11-voltage-all", error)) << error;
    EXPECT_TRUE(scratch.has("c11-voltage-all.tst"));
    EXPECT_FALSE(folder.keepResult("c12-voltage-all", error));
    EXPECT_NE(error.find("c12-voltage-all"), std::string::npos);

    scratch.write("notes.txt", "the user's");
    scratch.write("vectors.tst", "v");
    ASSERT_TRUE(folder.clear(error)) << error;
    EXPECT_FALSE(scratch.has("c11-voltage-all.tst"));
    EXPECT_FALSE(scratch.has("journal"));
    EXPECT_FALSE(scratch.has("vectors.tst"));
    EXPECT_FALSE(scratch.has(".partial"));
    EXPECT_TRUE(scratch.has("notes.txt"));
}

TEST(CampaignFolder, AtomicWriteLeavesNoTemporaryFileBehind) {
    Scratch scratch;
    std::string error, text;
    ASSERT_TRUE(writeFileAtomically(scratch.root + "/f", "abc", error)) << error;
    ASSERT_TRUE(readWholeFile(scratch.root + "/f", text, error));
    EXPECT_EQ(text, "abc");
    EXPECT_FALSE(writeFileAtomically(scratch.root + "/no/f", "abc", error));
    EXPECT_EQ(inspectFolder(scratch.root), FolderState::foreign); // just "f"
}

} // namespace
