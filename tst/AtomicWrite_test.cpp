/*
 * Runs the atomic write routines on real files in a fresh folder under /tmp and looks at what is
 * left there. The fixture opens the folder for each test, and its helpers list the entries and
 * read a file back through that folder. The tests cover replacement, the temporary's name, a
 * failing callback, and a link or a folder standing in the target's place. Most end by checking
 * the folder's entries or the target itself.
 */
#include "AtomicWrite.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class AtomicWriteTest : public testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/atomic-write-XXXXXX";
        // mkdtemp writes the chosen name over the X's, so the pattern must be a writable array.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        path = pattern;
        folder = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(folder, 0);
    }
    void TearDown() override {
        // Flag 0 removes files and links but not folders, so a test that makes a subfolder must
        // remove it itself or rmdir fails.
        for (const std::string& name : names()) {
            unlinkat(folder, name.c_str(), 0);
        }
        close(folder);
        rmdir(path.c_str());
    }
    // Hidden names are listed too, so a leftover temporary shows up in the comparisons.
    std::set<std::string> names() const {
        std::set<std::string> found;
        DIR* dir = opendir(path.c_str());
        while (const dirent* entry = readdir(dir)) {
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") {
                found.insert(entry->d_name);
            }
        }
        closedir(dir);
        return found;
    }
    // A missing file and an empty one both read as ""; only names() tells them apart.
    std::string read(const std::string& name) const {
        std::string text;
        const int fd = openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW);
        char buffer[256];
        for (ssize_t n; fd >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
            text.append(buffer, size_t(n));
        }
        if (fd >= 0) {
            close(fd);
        }
        return text;
    }
    std::string path;
    int folder = -1;
};

TEST_F(AtomicWriteTest, WritesANewFileAndReplacesAnOldOneLeavingNothingElse) {
    std::string reason;
    ASSERT_TRUE(writeFileAtomicallyAt(folder, "journal", "first\n", &reason)) << reason;
    EXPECT_EQ(read("journal"), "first\n");
    // With empty text writeAll has nothing to write, yet the old content must still be replaced by
    // an empty file.
    ASSERT_TRUE(writeFileAtomicallyAt(folder, "journal", "", &reason)) << reason;
    EXPECT_EQ(read("journal"), "");
    EXPECT_EQ(names(), std::set<std::string>{"journal"});
}

TEST_F(AtomicWriteTest, TheTemporaryOfAWriteIsKnownByItsName) {
    // The name a write in progress really has, as a crash would leave it.
    std::set<std::string> during;
    std::string reason;
    ASSERT_TRUE(replaceAtomicallyAt(
        folder, "plan",
        [&](int fd) {
            // The callback runs before the rename, while the temporary still has its own name.
            during = names();
            return writeAll(fd, "x");
        },
        0666, &reason))
        << reason;
    // The target did not exist before, so the temporary is the only entry at this point.
    ASSERT_EQ(during.size(), 1u);
    EXPECT_TRUE(isTemporaryOf(*during.begin(), "plan")) << *during.begin();

    // The first case is a valid name; the others change the name asked for or one part of the
    // entry.
    const struct {
        const char* entry;
        const char* name;
        bool temporary;
    } cases[] = {
        {".plan.0123456789ab.tmp", "plan", true},
        {".plan.0123456789ab.tmp", "chips", false},
        {".plan.0123456789AB.tmp", "plan", false},  // not a suffix we make
        {".plan.0123456789a.tmp", "plan", false},   // one digit short
        {".plan.0123456789abc.tmp", "plan", false}, // one digit more
        {"plan.0123456789ab.tmp", "plan", false},
        {".plan.0123456789ab.tm", "plan", false},
        {".plans.0123456789ab.tmp", "plan", false},
        {"plan", "plan", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isTemporaryOf(c.entry, c.name), c.temporary) << c.entry << " of " << c.name;
    }
}

TEST_F(AtomicWriteTest, AFailedWriteKeepsTheTargetAndSaysWhy) {
    ASSERT_TRUE(writeFileAtomicallyAt(folder, "plan", "kept\n", nullptr));
    std::string reason;
    const bool written = replaceAtomicallyAt(
        folder, "plan",
        [](int fd) {
            writeAll(fd, "half");
            // Set after the partial write, so that this error is the one reported and not the EIO
            // used when errno is 0.
            errno = ENOSPC;
            return false;
        },
        0666, &reason);
    EXPECT_FALSE(written);
    EXPECT_EQ(reason, "cannot write plan: No space left on device");
    EXPECT_EQ(read("plan"), "kept\n");
    EXPECT_EQ(names(), std::set<std::string>{"plan"});
}

TEST_F(AtomicWriteTest, ALinkInTheTargetsPlaceIsReplacedNotFollowed) {
    // This path lies beside the test folder and is never created, so the link dangles. Writing
    // through the link would create the file.
    const std::string outside = path + "-outside";
    ASSERT_EQ(symlink(outside.c_str(), (path + "/index.html").c_str()), 0);
    ASSERT_TRUE(writeFileAtomicallyAt(folder, "index.html", "page\n", nullptr));
    struct stat status {};
    // Looks at the entry itself; following it would hide whether the link is still there.
    ASSERT_EQ(fstatat(folder, "index.html", &status, AT_SYMLINK_NOFOLLOW), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_NE(access(outside.c_str(), F_OK), 0);
}

TEST_F(AtomicWriteTest, AFolderInTheTargetsPlaceIsARefusal) {
    // A file cannot be renamed over a folder, so the write gets as far as the rename and fails
    // there.
    ASSERT_EQ(mkdirat(folder, "chips", 0700), 0);
    std::string reason;
    EXPECT_FALSE(writeFileAtomicallyAt(folder, "chips", "x\n", &reason));
    EXPECT_EQ(reason.rfind("cannot put in place chips: ", 0), 0u) << reason;
    EXPECT_EQ(names(), std::set<std::string>{"chips"});
    unlinkat(folder, "chips", AT_REMOVEDIR);
}

} // namespace
