// The write-back never loses the file it replaces: failures of every kind, links, permissions.
#include "FileReplace.h"
#include "TstTestFiles.h"
#include "TstWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr uid_t nobody = 65534;

const std::string original = ".VECTORS 1\n\n.PATTERNS\n\n0H\n";

PatternSet largeSet(int32_t vectors) {
    PatternSet set;
    set.inputCount = 5;
    set.outputCount = 2;
    set.width = 7;
    set.vectorCount = vectors;
    set.vectors = CharTable(static_cast<size_t>(vectors) + 1, "0101110");
    return set;
}

// Runs `body` in a child process and returns its exit status; the child may drop privileges
// or lower its limits without touching this process.
int inChild(const std::function<int()>& body) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0)
        _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Becomes an unprivileged user, since permissions do not stop root.
bool dropPrivileges() {
    if (geteuid() != 0)
        return true;
    return setgid(nobody) == 0 && setuid(nobody) == 0;
}

// Writes the target as an unprivileged user in a child: 0 when the write was refused, 1 when it
// went through, 2 when privileges could not be dropped.
int unprivilegedWrite(const std::string& target) {
    return inChild([&] {
        if (!dropPrivileges())
            return 2;
        return writeTstFile(largeSet(3), target) == -1 ? 0 : 1;
    });
}

mode_t modeOf(const std::string& path) {
    struct stat status {};
    lstat(path.c_str(), &status);
    return status.st_mode;
}

TEST(TstWriteBack, FileSizeLimitLeavesTheOriginal) {
    const TstTestFolder folder;
    const std::string target = folder.write("run.tst", original);
    const int status = inChild([&] {
        ignoreFileSizeSignal();
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        return writeTstFile(largeSet(10000), target) == -1 ? 0 : 1;
    });
    EXPECT_EQ(status, 0) << "the write beyond the limit was not reported";
    EXPECT_EQ(readWholeFile(target), original);
    EXPECT_EQ(folder.entries(), std::set<std::string>{"run.tst"});
}

TEST(TstWriteBack, ReadOnlyFolderLeavesTheOriginal) {
    const TstTestFolder folder;
    const std::string target = folder.write("run.tst", original);
    // The file itself may be written, the folder may not.
    ASSERT_EQ(chmod(folder.path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(target.c_str(), 0666), 0);
    ASSERT_EQ(chmod(folder.path().c_str(), 0555), 0);
    EXPECT_EQ(unprivilegedWrite(target), 0);
    chmod(folder.path().c_str(), 0755);
    EXPECT_EQ(readWholeFile(target), original);
    EXPECT_EQ(folder.entries(), std::set<std::string>{"run.tst"});
}

TEST(TstWriteBack, TargetThatMayNotBeWrittenIsRefused) {
    const TstTestFolder folder;
    const std::string target = folder.write("run.tst", original);
    ASSERT_EQ(chmod(folder.path().c_str(), 0777), 0);
    ASSERT_EQ(chmod(target.c_str(), 0444), 0);
    // The folder is open to all, so only the file's own permission can refuse the write.
    EXPECT_EQ(unprivilegedWrite(target), 0);
    EXPECT_EQ(readWholeFile(target), original);
    EXPECT_EQ(modeOf(target) & 07777, 0444u);
    EXPECT_EQ(folder.entries(), std::set<std::string>{"run.tst"});
}

TEST(TstWriteBack, PathThroughAFileIsRefused) {
    const TstTestFolder folder;
    const std::string blocker = folder.write("notafolder", original);
    EXPECT_EQ(writeTstFile(largeSet(3), blocker + "/run.tst"), -1);
    EXPECT_EQ(readWholeFile(blocker), original);
    EXPECT_EQ(folder.entries(), std::set<std::string>{"notafolder"});
}

TEST(TstWriteBack, LinksAreFollowedAndKept) {
    struct Case {
        const char* name;
        const char* link;
        const char* pointsTo;
        bool targetExists;
    };
    const Case cases[] = {
        {"relative link", "link.tst", "data/real.tst", true},
        {"link to a link", "outer.tst", "link2.tst", true},
        {"dangling link", "new-link.tst", "data/new.tst", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TstTestFolder folder;
        std::filesystem::create_directory(folder.file("data"));
        if (c.targetExists)
            folder.write("data/real.tst", original);
        if (std::string(c.pointsTo) == "link2.tst") {
            ASSERT_EQ(symlink("data/real.tst", folder.file("link2.tst").c_str()), 0);
        }
        ASSERT_EQ(symlink(c.pointsTo, folder.file(c.link).c_str()), 0);

        ASSERT_EQ(writeTstFile(largeSet(2), folder.file(c.link)), 0);
        EXPECT_TRUE(S_ISLNK(modeOf(folder.file(c.link))));
        const std::string real =
            c.targetExists ? folder.file("data/real.tst") : folder.file("data/new.tst");
        EXPECT_TRUE(S_ISREG(modeOf(real)));
        EXPECT_EQ(readWholeFile(real), ".VECTORS 2\n\n.PATTERNS\n\n01011HL\n01011HL\n");
        EXPECT_EQ(std::filesystem::directory_iterator(folder.file("data"))->path().filename(),
                  c.targetExists ? "real.tst" : "new.tst");
    }
}

TEST(TstWriteBack, PermissionsKeptAndNewFilesFollowTheUmask) {
    const TstTestFolder folder;
    const std::string kept = folder.write("kept.tst", original);
    ASSERT_EQ(chmod(kept.c_str(), 0604), 0);
    ASSERT_EQ(writeTstFile(largeSet(1), kept), 0);
    EXPECT_EQ(modeOf(kept) & 07777, 0604u);

    for (mode_t mask : {mode_t{022}, mode_t{027}}) {
        const mode_t previous = umask(mask);
        const std::string fresh = folder.file("fresh" + std::to_string(mask) + ".tst");
        EXPECT_EQ(writeTstFile(largeSet(1), fresh), 0);
        umask(previous);
        EXPECT_EQ(modeOf(fresh) & 07777, 0666u & ~mask);
    }
}

TEST(TstWriteBack, OwnerKeptWhenRootRewrites) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can give a file away";
    const TstTestFolder folder;
    const std::string target = folder.write("owned.tst", original);
    ASSERT_EQ(chown(target.c_str(), nobody, nobody), 0);
    ASSERT_EQ(writeTstFile(largeSet(1), target), 0);
    struct stat status {};
    stat(target.c_str(), &status);
    EXPECT_EQ(status.st_uid, nobody);
    EXPECT_EQ(status.st_gid, nobody);
}

TEST(TstWriteBack, DeviceIsWrittenInPlace) {
    EXPECT_EQ(writeTstFile(largeSet(2), "/dev/null"), 0);
    EXPECT_TRUE(S_ISCHR(modeOf("/dev/null")));
    // A device that takes no data fails the write instead of reporting success.
    EXPECT_EQ(writeTstFile(largeSet(2000), "/dev/full"), -1);
    EXPECT_TRUE(S_ISCHR(modeOf("/dev/full")));
}

} // namespace
