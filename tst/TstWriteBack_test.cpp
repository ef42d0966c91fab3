// The write-back never loses the file it replaces: failures of every kind, links, permissions.
#include "FileReplace.h"
#include "TstTestFiles.h"
#include "TstWriter.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

constexpr uid_t nobody = 65534;

const std::string original = ".VECTORS 1\n\n.PATTERNS\n\n0H\n";

// Rows are 5 inputs and 2 outputs, width 7, and there is one row more than vectors. Written out, a
// vector takes 8 bytes with its line end, so 10000 of them make over 80000 bytes.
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
    // fork copies unflushed stdio buffers, and a flush in the child would print their content a
    // second time.
    std::fflush(nullptr);
    const pid_t pid = fork();
    // _exit skips destructors and exit handlers, so the child does not remove the test folder or
    // go on with the test run. What `body` changes through captured references stays in the child;
    // just the exit status comes back.
    if (pid == 0)
        _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    // A death by signal is mapped as shells do: SIGTERM, 15, becomes 143.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Becomes an unprivileged user, since permissions do not stop root.
bool dropPrivileges() {
    if (geteuid() != 0)
        return true;
    // The group has to go first: once the user is no longer root, setgid to another group is
    // refused.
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

// lstat does not follow a link, so for a symbolic link this describes the link itself. If lstat
// fails, the fields stay zero.
struct stat statusOf(const std::string& path) {
    struct stat status {};
    lstat(path.c_str(), &status);
    return status;
}

mode_t modeOf(const std::string& path) {
    return statusOf(path).st_mode;
}

// What largeSet(n) is written as, for comparing.
std::string largeText(int32_t vectors) {
    std::string text = ".VECTORS " + std::to_string(vectors) + "\n\n.PATTERNS\n\n";
    for (int32_t k = 0; k < vectors; ++k)
        text += "01011HL\n";
    return text;
}

// The write-back as the tool reports it: the reason, or "" when the file was written.
std::string writeReason(const PatternSet& set, const std::string& target) {
    std::string reason;
    return writeTstFile(set, target, &reason) == 0 ? "" : reason;
}

// The new file outgrows the limit while it is being written; the old one must be untouched and no
// temporary file may remain.
TEST(TstWriteBack, FileSizeLimitLeavesTheOriginal) {
    const TstTestFolder folder;
    const std::string target = folder.write("run.tst", original);
    const int status = inChild([&] {
        // Going beyond RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default. With it
        // ignored, the write fails with EFBIG and can be reported.
        ignoreFileSizeSignal();
        // Soft and hard limit both, 4096 bytes against some 80000 to write. A hard limit cannot be
        // raised again without privilege, hence the child.
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        return writeTstFile(largeSet(10000), target) == -1 ? 0 : 1;
    });
    EXPECT_EQ(status, 0) << "the write beyond the limit was not reported";
    EXPECT_EQ(readWholeFile(target), original);
    EXPECT_EQ(folder.entries(), std::set<std::string>{"run.tst"});
}

TEST(TstWriteBack, ReadOnlyFolderIsWrittenInPlace) {
    const TstTestFolder folder;
    const std::string target = folder.write("run.tst", original);
    // The file itself may be written, the folder may not: no new file can replace it.
    ASSERT_EQ(chmod(folder.path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(target.c_str(), 0666), 0);
    ASSERT_EQ(chmod(folder.path().c_str(), 0555), 0);
    // A replaced file would have a new inode, so an unchanged number shows that the write went in
    // place.
    const ino_t inode = statusOf(target).st_ino;
    EXPECT_EQ(unprivilegedWrite(target), 1);
    chmod(folder.path().c_str(), 0755);
    EXPECT_EQ(readWholeFile(target), largeText(3));
    EXPECT_EQ(statusOf(target).st_ino, inode);
    EXPECT_EQ(folder.entries(), std::set<std::string>{"run.tst"});
}

TEST(TstWriteBack, SecondHardLinkSeesTheNewContent) {
    const TstTestFolder folder;
    const std::string target = folder.write("run.tst", original);
    ASSERT_EQ(link(target.c_str(), folder.file("other.tst").c_str()), 0);
    ASSERT_EQ(writeTstFile(largeSet(3), target), 0);
    EXPECT_EQ(readWholeFile(target), largeText(3));
    EXPECT_EQ(readWholeFile(folder.file("other.tst")), largeText(3));
    EXPECT_EQ(statusOf(target).st_nlink, 2u);
    EXPECT_EQ(folder.entries(), (std::set<std::string>{"other.tst", "run.tst"}));
}

TEST(TstWriteBack, FileOfAnotherUserKeepsItsOwner) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to make a file that belongs to another user";
    const TstTestFolder folder;
    ASSERT_EQ(chmod(folder.path().c_str(), 0777), 0);
    const std::string target = folder.write("run.tst", original);
    ASSERT_EQ(chmod(target.c_str(), 0666), 0);
    // An unprivileged writer cannot give a new file to root: it writes in place.
    EXPECT_EQ(unprivilegedWrite(target), 1);
    EXPECT_EQ(readWholeFile(target), largeText(3));
    EXPECT_EQ(statusOf(target).st_uid, 0u);
    EXPECT_EQ(statusOf(target).st_gid, 0u);
    EXPECT_EQ(folder.entries(), std::set<std::string>{"run.tst"});
}

TEST(TstWriteBack, ExtendedAttributesAreKept) {
    const TstTestFolder folder;
    const std::string target = folder.write("run.tst", original);
    const char value[] = "measured on board 3";
    if (setxattr(target.c_str(), "user.kerbit.note", value, sizeof value, 0) != 0)
        GTEST_SKIP() << "no user attributes here: " << std::strerror(errno);
    const ino_t inode = statusOf(target).st_ino;
    ASSERT_EQ(writeTstFile(largeSet(3), target), 0);
    EXPECT_EQ(readWholeFile(target), largeText(3));
    // A changed inode shows that a new file took the name, so the attribute must have been carried
    // over to it.
    EXPECT_NE(statusOf(target).st_ino, inode) << "the file was not replaced";
    char kept[64] = "";
    EXPECT_EQ(getxattr(target.c_str(), "user.kerbit.note", kept, sizeof kept),
              static_cast<ssize_t>(sizeof value));
    EXPECT_STREQ(kept, value);
}

TEST(TstWriteBack, FullDiskInPlaceLeavesTheOriginal) {
    // A second link makes the write go in place; the size limit stands for a full disk.
    const TstTestFolder folder;
    const std::string target = folder.write("run.tst", original);
    ASSERT_EQ(link(target.c_str(), folder.file("other.tst").c_str()), 0);
    std::string reason;
    const int status = inChild([&] {
        ignoreFileSizeSignal();
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        // Compared inside the child, since this assignment does not reach the parent's copy of
        // `reason`.
        reason = writeReason(largeSet(10000), target);
        return reason == std::strerror(EFBIG) ? 0 : 1;
    });
    EXPECT_EQ(status, 0) << "the reservation beyond the limit was not refused";
    EXPECT_EQ(readWholeFile(target), original);
    EXPECT_EQ(statusOf(target).st_size, static_cast<off_t>(original.size()));
    EXPECT_EQ(folder.entries(), (std::set<std::string>{"other.tst", "run.tst"}));
}

// The signal must end the process, but not before the write-back has either put the new content in
// place or cleaned up.
TEST(TstWriteBack, SignalsWaitUntilTheWriteBackIsDone) {
    struct Case {
        const char* name;
        bool writeFails;
    };
    for (const Case& c : {Case{"completed write", false}, Case{"failed write", true}}) {
        SCOPED_TRACE(c.name);
        const TstTestFolder folder;
        const std::string target = folder.write("run.tst", original);
        const int status = inChild([&] {
            // The signal comes while the new file is being written.
            replaceFileContent(target, [&](std::FILE* file) {
                std::fputs(largeText(3).c_str(), file);
                std::raise(SIGTERM);
                return !c.writeFails;
            });
            // Reached if the signal got lost; the status would then be 0 and not 143.
            return 0;
        });
        EXPECT_EQ(status, 128 + SIGTERM) << "the process did not end with the signal";
        EXPECT_EQ(readWholeFile(target), c.writeFails ? original : largeText(3));
        EXPECT_EQ(folder.entries(), std::set<std::string>{"run.tst"});
    }
}

// The check made in advance and the write itself must agree on each path, in result and in reason.
TEST(TstWriteBack, CheckChangesNothingAndGivesTheReason) {
    const TstTestFolder folder;
    const std::string existing = folder.write("run.tst", original);
    std::filesystem::create_directory(folder.file("sub"));
    struct Case {
        std::string path;
        std::string reason; // "" when the target may be written
    };
    // With or without a closing slash, a folder gives EISDIR. The last two: an empty path names
    // nothing, ENOENT, and a path below a regular file gives ENOTDIR.
    const Case cases[] = {
        {existing, ""},
        {folder.file("new.tst"), ""},
        {folder.file("missing/out.tst"), std::strerror(ENOENT)},
        {folder.file("sub"), std::strerror(EISDIR)},
        {folder.file("sub/"), std::strerror(EISDIR)},
        {"", std::strerror(ENOENT)},
        {existing + "/run.tst", std::strerror(ENOTDIR)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string reason;
        EXPECT_EQ(checkReplaceable(c.path, &reason), c.reason.empty() ? 0 : -1);
        EXPECT_EQ(c.reason.empty() ? "" : reason, c.reason);
        EXPECT_EQ(writeReason(largeSet(1), c.path), c.reason) << "the write-back disagrees";
        // The write before this may have changed run.tst or created new.tst; both are put back, so
        // that the next case starts from the same folder and the listing at the end holds.
        folder.write("run.tst", original);
        std::filesystem::remove(folder.file("new.tst"));
    }
    EXPECT_EQ(folder.entries(), (std::set<std::string>{"run.tst", "sub"}));
    EXPECT_TRUE(std::filesystem::is_empty(folder.file("sub")));
}

TEST(TstWriteBack, CheckRefusesWhatTheWriterMayNotWrite) {
    const TstTestFolder folder;
    const std::string target = folder.write("run.tst", original);
    // 0444 and 0555 cover two refusals: the existing file may not be written, and in the folder no
    // new one may be created.
    ASSERT_EQ(chmod(target.c_str(), 0444), 0);
    ASSERT_EQ(chmod(folder.path().c_str(), 0555), 0);
    // Both checks share one child, because privileges given up cannot be taken back. Status 2
    // tells a failure to give them up from a wrong answer, 1.
    const int status = inChild([&] {
        if (!dropPrivileges())
            return 2;
        std::string fileReason;
        std::string folderReason;
        const bool refused = checkReplaceable(target, &fileReason) == -1 &&
                             checkReplaceable(folder.file("new.tst"), &folderReason) == -1;
        return refused && fileReason == std::strerror(EACCES) &&
                       folderReason == std::strerror(EACCES)
                   ? 0
                   : 1;
    });
    chmod(folder.path().c_str(), 0755);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readWholeFile(target), original);
    EXPECT_EQ(folder.entries(), std::set<std::string>{"run.tst"});
}

// Replacing by rename needs write permission on the folder alone, so a read-only file in an open
// folder would be overwritten unless its own mode is checked first.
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
        // Relative to the folder the link lies in, not to the working directory.
        const char* pointsTo;
        bool targetExists;
    };
    // The chain runs outer.tst, link2.tst, data/real.tst. For the dangling link the write has to
    // create data/new.tst, the file the link names.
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
        // A rename onto the link's own path would have put a regular file here and left the real
        // one with its old content.
        EXPECT_TRUE(S_ISLNK(modeOf(folder.file(c.link))));
        const std::string real =
            c.targetExists ? folder.file("data/real.tst") : folder.file("data/new.tst");
        EXPECT_TRUE(S_ISREG(modeOf(real)));
        EXPECT_EQ(readWholeFile(real), ".VECTORS 2\n\n.PATTERNS\n\n01011HL\n01011HL\n");
        EXPECT_EQ(std::filesystem::directory_iterator(folder.file("data"))->path().filename(),
                  c.targetExists ? "real.tst" : "new.tst");
    }
}

// Links in a sticky folder that all may write are followed as the kernel's protection for
// such folders would, whatever the system's setting says.
TEST(TstWriteBack, LinksInStickyFoldersFollowTheKernelRule) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to plant links that belong to other users";
    struct Case {
        const char* name;
        mode_t sharedMode;
        uid_t sharedOwner;
        uid_t linkOwner;
        bool followed;
    };
    // Root writes here. A link is refused when three things come together: the folder is sticky,
    // others may write to it, and the link belongs to neither the writer nor the folder's owner.
    // Taking one away is enough: 0777 is not sticky, and 01775 does not let others write.
    const Case cases[] = {
        {"another user's link in a sticky folder", 01777, 0, nobody, false},
        {"the writer's own link", 01777, 0, 0, true},
        {"the folder owner's link", 01777, nobody, nobody, true},
        {"a folder that is not sticky", 0777, 0, nobody, true},
        {"a sticky folder that not all may write", 01775, 0, nobody, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TstTestFolder folder;
        const std::string secret = folder.write("secret.tst", original);
        ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
        const std::string shared = folder.file("shared");
        ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
        ASSERT_EQ(chown(shared.c_str(), c.sharedOwner, 0), 0);
        ASSERT_EQ(chmod(shared.c_str(), c.sharedMode), 0);
        const std::string planted = shared + "/result.tst";
        ASSERT_EQ(symlink(secret.c_str(), planted.c_str()), 0);
        // lchown changes the link itself; chown would follow it and give away secret.tst.
        ASSERT_EQ(lchown(planted.c_str(), c.linkOwner, c.linkOwner), 0);

        std::string reason;
        EXPECT_EQ(checkReplaceable(planted, &reason), c.followed ? 0 : -1);
        EXPECT_EQ(writeTstFile(largeSet(2), planted, &reason), c.followed ? 0 : -1);
        EXPECT_EQ(readWholeFile(secret), c.followed ? largeText(2) : original);
        EXPECT_TRUE(S_ISLNK(modeOf(planted)));
        if (!c.followed) {
            EXPECT_NE(reason.find("link '" + planted + "'"), std::string::npos) << reason;
        }
    }
}

TEST(TstWriteBack, EveryLinkOfAChainIsChecked) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to plant links that belong to other users";
    const TstTestFolder folder;
    const std::string secret = folder.write("secret.tst", original);
    const std::string shared = folder.file("shared");
    ASSERT_EQ(mkdir(shared.c_str(), 01777), 0);
    // mkdir applies the umask: with 022 the folder would be 01755, which others may not write, and
    // the link would be followed.
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    // The writer's own link leads to the planted one.
    ASSERT_EQ(symlink(secret.c_str(), (shared + "/planted.tst").c_str()), 0);
    ASSERT_EQ(lchown((shared + "/planted.tst").c_str(), nobody, nobody), 0);
    // mine.tst belongs to the writer and lies in a folder that is not sticky, so it passes; it
    // leads to shared/planted.tst, owned by another user in a folder of mode 01777, which must be
    // refused. Checking just the first link would let the write through to secret.tst.
    ASSERT_EQ(symlink("shared/planted.tst", folder.file("mine.tst").c_str()), 0);
    std::string reason;
    EXPECT_EQ(writeTstFile(largeSet(2), folder.file("mine.tst"), &reason), -1);
    EXPECT_EQ(readWholeFile(secret), original);
    EXPECT_NE(reason.find("shared/planted.tst'"), std::string::npos) << reason;
}

TEST(TstWriteBack, PermissionsKeptAndNewFilesFollowTheUmask) {
    const TstTestFolder folder;
    // 04755 is the delicate one: on Linux a change of owner, and a write by an unprivileged
    // process, can clear the set-user-ID bit, so it has to be there after the last such step.
    for (mode_t mode : {mode_t{0604}, mode_t{0640}, mode_t{04755}}) {
        SCOPED_TRACE(mode);
        const std::string kept = folder.write("kept.tst", original);
        ASSERT_EQ(chmod(kept.c_str(), mode), 0);
        ASSERT_EQ(writeTstFile(largeSet(1), kept), 0);
        EXPECT_EQ(modeOf(kept) & 07777, mode);
    }

    // A new file gets 0666 without the umask's bits: 022 leaves 0644, 027 leaves 0640. The names
    // use the decimal value, fresh18.tst and fresh23.tst, so that each write finds no file there.
    for (mode_t mask : {mode_t{022}, mode_t{027}}) {
        const mode_t previous = umask(mask);
        const std::string fresh = folder.file("fresh" + std::to_string(mask) + ".tst");
        // EXPECT and not ASSERT: a return from here would leave the changed umask in place for the
        // tests that follow.
        EXPECT_EQ(writeTstFile(largeSet(1), fresh), 0);
        umask(previous);
        EXPECT_EQ(modeOf(fresh) & 07777, 0666u & ~mask);
    }
}

// A file created by root belongs to root, so when the target is replaced the new file has to be
// given the old owner and group.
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

// Only a regular file is written: a FIFO, a device or a socket is refused without being
// opened, so a planted FIFO neither receives the results nor makes the tool wait for a reader.
TEST(TstWriteBack, WhatIsNotARegularFileIsRefusedUnopened) {
    const TstTestFolder folder;
    const std::string fifo = folder.file("fifo.tst");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
    const std::string readFifo = folder.file("read-fifo.tst");
    ASSERT_EQ(mkfifo(readFifo.c_str(), 0666), 0);
    // A reader waiting at the other end, as another user would be.
    const int reader = open(readFifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const std::string socketPath = folder.file("socket.tst");
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path has a small fixed size. The path must be shorter than it, to leave room for the NUL
    // that strcpy adds.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socketPath.c_str());
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    struct Case {
        std::string path;
        std::string reason;
    };
    const Case cases[] = {
        {fifo, "not a regular file but a FIFO"},
        {readFifo, "not a regular file but a FIFO"},
        {"/dev/null", "not a regular file but a character device"},
        {"/dev/full", "not a regular file but a character device"},
        {socketPath, "not a regular file but a socket"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string reason;
        EXPECT_EQ(checkReplaceable(c.path, &reason), -1);
        EXPECT_EQ(reason, c.reason);
        // In a child with an alarm: a write-back that opened the FIFO would wait for good.
        const int status = inChild([&] {
            // The default action of SIGALRM ends the child after ten seconds, which the parent
            // sees as status 142.
            alarm(10);
            return writeReason(largeSet(2), c.path) == c.reason ? 0 : 1;
        });
        EXPECT_EQ(status, 0) << (status == 128 + SIGALRM ? "the write-back waited" : "");
    }
    char got[16];
    // No bytes and no writer gives 0, the end of file. Data would give a positive count, and a
    // writer that still had the FIFO open would give -1.
    EXPECT_EQ(read(reader, got, sizeof got), 0) << "the FIFO's reader received data";
    close(reader);
    close(listener);
}

// In a sticky folder only a file of the writer or of the folder's owner is written, as the
// kernel's protected_regular=2 rule has it; a file another user planted under the name is not.
TEST(TstWriteBack, StickyFoldersKeepOtherUsersFiles) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to plant files that belong to other users";
    struct Case {
        const char* name;
        mode_t folderMode;
        uid_t folderOwner;
        uid_t fileOwner;
        bool written;
    };
    // Root writes. The file is refused when the folder is sticky and the file belongs to neither
    // root nor the folder's owner. Unlike the rule for links, group write access is enough: 01770
    // is refused here, though others have no access to the folder.
    const Case cases[] = {
        {"another user's file in a sticky folder open to all", 01777, 0, nobody, false},
        {"another user's file in a sticky folder of a group", 01770, 0, nobody, false},
        {"the writer's own file", 01777, 0, 0, true},
        {"the folder owner's file", 01777, nobody, nobody, true},
        {"a folder that is not sticky", 0777, 0, nobody, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TstTestFolder folder;
        const std::string shared = folder.file("shared");
        ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
        ASSERT_EQ(chown(shared.c_str(), c.folderOwner, 0), 0);
        ASSERT_EQ(chmod(shared.c_str(), c.folderMode), 0);
        const std::string planted = shared + "/result.tst";
        folder.write("shared/result.tst", original);
        ASSERT_EQ(chown(planted.c_str(), c.fileOwner, c.fileOwner), 0);
        ASSERT_EQ(chmod(planted.c_str(), 0666), 0);
        const std::string refusal =
            "a file in a sticky folder that belongs to neither this user nor the folder's owner";

        std::string reason;
        EXPECT_EQ(checkReplaceable(planted, &reason), c.written ? 0 : -1);
        EXPECT_EQ(c.written ? "" : reason, c.written ? "" : refusal);
        EXPECT_EQ(writeReason(largeSet(2), planted), c.written ? "" : refusal);
        EXPECT_EQ(readWholeFile(planted), c.written ? largeText(2) : original);
        EXPECT_EQ(statusOf(planted).st_uid, c.fileOwner);
    }
}

// The target is checked again just before it is replaced: one swapped for another file while
// the results were being written is refused, and the file swapped in is left alone.
TEST(TstWriteBack, ATargetSwappedDuringTheWriteIsRefused) {
    struct Case {
        const char* name;
        bool existed;
        bool secondLink;
    };
    const Case cases[] = {
        {"an existing target", true, false},
        {"a new target", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TstTestFolder folder;
        const std::string target = folder.file("run.tst");
        if (c.existed)
            folder.write("run.tst", original);
        // The target is acceptable at this point, so the refusal below has to come from the later
        // check.
        ASSERT_EQ(checkReplaceable(target), 0);
        const std::string planted = "planted meanwhile\n";
        std::string reason;
        const int status = replaceFileContent(
            target,
            [&](std::FILE* file) {
                // Runs while the content is being written: swap.tst is renamed onto the target,
                // which gives the name another inode, or creates the name in the second case. The
                // content itself is written without an error, so the swap alone explains the
                // failure.
                folder.write("swap.tst", planted);
                std::rename(folder.file("swap.tst").c_str(), target.c_str());
                return std::fputs(largeText(2).c_str(), file) >= 0;
            },
            &reason);
        EXPECT_EQ(status, -1);
        EXPECT_EQ(reason, "replaced by another file during the run");
        EXPECT_EQ(readWholeFile(target), planted);
        EXPECT_EQ(folder.entries(), std::set<std::string>{"run.tst"});
    }
}

// A write of the new file that failed is never followed by writing in place: the disk that
// had no room, or failed, has the old file still.
TEST(TstWriteBack, AFailedWriteOfTheNewFileLeavesTheTargetAsItWas) {
    for (const int error : {ENOSPC, EDQUOT, EIO}) {
        SCOPED_TRACE(std::strerror(error));
        const TstTestFolder folder;
        const std::string target = folder.write("run.tst", original);
        // Lives outside the callback, because that may be called more than once and just the first
        // write to a real file is to fail.
        bool failed = false;
        std::string reason;
        // The first write into a file fails; counting the content (a stream without a file)
        // and any later write go through.
        const int status = replaceFileContent(
            target,
            [&](std::FILE* file) {
                // A stream that lives in memory has no descriptor and fileno gives -1, so the pass
                // that counts the content is not taken for the write.
                if (fileno(file) >= 0 && !failed) {
                    failed = true;
                    errno = error;
                    return false;
                }
                // A second attempt, such as one in place, would succeed here and show as status 0
                // and new content in the target.
                return std::fputs(largeText(3).c_str(), file) >= 0;
            },
            &reason);
        EXPECT_EQ(status, -1);
        EXPECT_EQ(reason, std::strerror(error));
        EXPECT_EQ(readWholeFile(target), original);
        EXPECT_EQ(folder.entries(), std::set<std::string>{"run.tst"});
    }
}

} // namespace
