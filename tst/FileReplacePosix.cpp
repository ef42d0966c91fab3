#include "FileReplace.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <random>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr int maximumLinkDepth = 40;
constexpr int nameAttempts = 100;

class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        reset(other.release());
        return *this;
    }
    ~UniqueFd() { reset(); }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1) {
        if (fd_ >= 0)
            close(fd_);
        fd_ = fd;
    }

  private:
    int fd_ = -1;
};

// Interrupt, terminate and hang-up wait while files change, so that no temporary file is left
// behind; one that came meanwhile is delivered when the write-back is done, and ends the
// process as it would have.
class HeldSignals {
  public:
    HeldSignals() {
        sigset_t held;
        sigemptyset(&held);
        for (int signal : {SIGINT, SIGTERM, SIGHUP})
            sigaddset(&held, signal);
        sigprocmask(SIG_BLOCK, &held, &previous_);
    }
    ~HeldSignals() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;

  private:
    sigset_t previous_;
};

// Sets the reason (when asked for) and gives the failure's return value.
int refuse(std::string* reason, const std::string& text) {
    if (reason)
        *reason = text;
    return -1;
}

int refuseWithError(std::string* reason, int error) {
    return refuse(reason, std::strerror(error != 0 ? error : EIO));
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A folder to work in by descriptor. Read access is only needed to flush it; a folder that
// may be entered and written but not listed is still usable.
UniqueFd openFolder(int base, const std::string& path) {
    const int fd = openat(base, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0 || errno != EACCES)
        return UniqueFd(fd);
    return UniqueFd(openat(base, path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

std::optional<std::string> readLinkAt(int folder, const std::string& name, size_t sizeHint) {
    std::string target(sizeHint + 1, '\0');
    for (;;) {
        const ssize_t length = readlinkat(folder, name.c_str(), target.data(), target.size());
        if (length < 0)
            return std::nullopt;
        if (static_cast<size_t>(length) < target.size()) {
            target.resize(static_cast<size_t>(length));
            return target;
        }
        target.resize(target.size() * 2);
    }
}

// The kernel's rule for links in sticky folders that everyone may write (/tmp): such a link
// is followed only by its owner, or when it belongs to the folder's owner. Otherwise another
// user could point a shared name at any file the writer may write.
bool mayFollow(const struct stat& folder, const struct stat& link) {
    if (link.st_uid == geteuid())
        return true;
    if ((folder.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH))
        return true;
    return folder.st_uid == link.st_uid;
}

// Where the write goes: the folder that holds the final name, with every link of the name
// followed.
struct Location {
    UniqueFd folder;
    std::string name;
};

std::optional<Location> locate(const std::string& path, std::string* reason) {
    if (path.empty()) {
        refuseWithError(reason, ENOENT);
        return std::nullopt;
    }
    std::string shown = path; // the link being followed, as messages name it
    Location at{openFolder(AT_FDCWD, folderOf(path)), nameOf(path)};
    for (int depth = 0; depth <= maximumLinkDepth; ++depth) {
        if (!at.folder) {
            refuseWithError(reason, errno);
            return std::nullopt;
        }
        if (at.name.empty() || at.name == "." || at.name == "..") {
            refuseWithError(reason, EISDIR);
            return std::nullopt;
        }
        struct stat entry {};
        if (fstatat(at.folder.get(), at.name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                return at;
            refuseWithError(reason, errno);
            return std::nullopt;
        }
        if (!S_ISLNK(entry.st_mode))
            return at;
        struct stat holder {};
        if (fstat(at.folder.get(), &holder) != 0) {
            refuseWithError(reason, errno);
            return std::nullopt;
        }
        if (!mayFollow(holder, entry)) {
            refuse(reason, "link '" + shown +
                               "' not followed: it is in a sticky folder that all may write, and "
                               "belongs to neither this user nor the folder's owner");
            return std::nullopt;
        }
        const std::optional<std::string> target =
            readLinkAt(at.folder.get(), at.name, static_cast<size_t>(entry.st_size));
        if (!target || target->empty()) {
            refuseWithError(reason, target ? ENOENT : errno);
            return std::nullopt;
        }
        const bool absolute = (*target)[0] == '/';
        shown = absolute ? *target : folderOf(shown) + "/" + *target;
        at.folder = openFolder(absolute ? AT_FDCWD : at.folder.get(), folderOf(*target));
        at.name = nameOf(*target);
    }
    refuseWithError(reason, ELOOP);
    return std::nullopt;
}

// Opens a new file beside the target, named so that it neither clashes nor shows in listings.
UniqueFd createSibling(const Location& at, std::string& siblingName) {
    std::random_device seed;
    std::mt19937_64 random((static_cast<uint64_t>(seed()) << 32) ^ static_cast<uint64_t>(getpid()));
    const std::string stem = "." + at.name.substr(0, 200) + ".";
    for (int attempt = 0; attempt < nameAttempts; ++attempt) {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, "%012llx",
                      static_cast<unsigned long long>(random() & 0xffffffffffffULL));
        siblingName = stem + suffix + ".tmp";
        const int fd = openat(at.folder.get(), siblingName.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return UniqueFd(fd);
    }
    return UniqueFd();
}

// A new file in the target's folder that no one can see, to try on it what the replacement
// would do; a named one, removed at once, where the file system has no unnamed files.
UniqueFd createScratch(const Location& at) {
    const int fd = openat(at.folder.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
        return UniqueFd(fd);
    std::string name;
    UniqueFd named = createSibling(at, name);
    if (named)
        unlinkat(at.folder.get(), name.c_str(), 0);
    return named;
}

// The names of a file's extended attributes (ACLs among them); none where the file system
// keeps none.
std::optional<std::vector<std::string>> attributeNames(int fd) {
    std::vector<char> list;
    for (;;) {
        const ssize_t size = flistxattr(fd, nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP ? std::make_optional(std::vector<std::string>{}) : std::nullopt;
        list.resize(static_cast<size_t>(size));
        const ssize_t got = flistxattr(fd, list.data(), list.size());
        if (got >= 0) {
            list.resize(static_cast<size_t>(got));
            break;
        }
        if (errno != ERANGE)
            return std::nullopt;
    }
    std::vector<std::string> names;
    for (size_t at = 0; at < list.size(); at += names.back().size() + 1)
        names.emplace_back(list.data() + at);
    return names;
}

std::optional<std::string> attributeValue(int fd, const std::string& name) {
    std::string value;
    for (;;) {
        const ssize_t size = fgetxattr(fd, name.c_str(), nullptr, 0);
        if (size < 0)
            return std::nullopt;
        value.resize(static_cast<size_t>(size));
        const ssize_t got = fgetxattr(fd, name.c_str(), value.data(), value.size());
        if (got >= 0) {
            value.resize(static_cast<size_t>(got));
            return value;
        }
        if (errno != ERANGE)
            return std::nullopt;
    }
}

// Gives `to` exactly the extended attributes of `from`: also those the new file inherited
// from its folder (a default ACL) but the target lacks are taken away.
bool copyAttributes(int from, int to) {
    const auto wanted = attributeNames(from);
    const auto present = attributeNames(to);
    if (!wanted || !present)
        return false;
    for (const std::string& name : *present)
        if (std::find(wanted->begin(), wanted->end(), name) == wanted->end() &&
            fremovexattr(to, name.c_str()) != 0)
            return false;
    for (const std::string& name : *wanted) {
        const std::optional<std::string> value = attributeValue(from, name);
        if (!value || fsetxattr(to, name.c_str(), value->data(), value->size(), 0) != 0)
            return false;
    }
    return true;
}

// Gives the new file what the target is: owner and group, extended attributes, mode. False
// when any of it cannot be had, so that the target is written in place instead. It runs after
// the content is written, since a write takes set-id bits and file capabilities away.
bool keepProperties(int target, const struct stat& was, int fresh) {
    struct stat now {};
    if (fstat(fresh, &now) != 0)
        return false;
    // Only a privileged writer may give a file away; the group may be one of the writer's.
    if ((now.st_uid != was.st_uid || now.st_gid != was.st_gid) &&
        fchown(fresh, was.st_uid, was.st_gid) != 0)
        return false;
    // The mode last: changing the owner clears set-id bits and the ACL carries group bits.
    if (!copyAttributes(target, fresh) || fchmod(fresh, was.st_mode & 07777) != 0)
        return false;
    // A set-group-id bit for a group the writer is not in is dropped without an error.
    return fstat(fresh, &now) == 0 && (now.st_mode & 07777) == (was.st_mode & 07777);
}

// Runs `writeContent` on the descriptor through a stream of its own; the descriptor stays
// open. Returns 0 or the error number of the write that failed; `written` is the number of
// bytes the stream took.
int writeStream(int fd, const std::function<bool(std::FILE*)>& writeContent, off_t& written) {
    const int copy = dup(fd);
    std::FILE* file = copy >= 0 ? fdopen(copy, "w") : nullptr;
    if (!file) {
        const int error = errno;
        if (copy >= 0)
            close(copy);
        return error;
    }
    errno = 0;
    bool done = writeContent(file) && std::fflush(file) == 0 && !std::ferror(file);
    int error = done ? 0 : (errno != 0 ? errno : EIO);
    written = done ? ftello(file) : -1;
    if (done && written < 0)
        error = errno != 0 ? errno : EIO;
    if (std::fclose(file) != 0 && error == 0)
        error = errno != 0 ? errno : EIO;
    return error;
}

// The number of bytes `writeContent` produces, counted without keeping them.
std::optional<off_t> contentSize(const std::function<bool(std::FILE*)>& writeContent) {
    off_t size = 0;
    cookie_io_functions_t counter{};
    counter.write = [](void* cookie, const char*, size_t length) -> ssize_t {
        *static_cast<off_t*>(cookie) += static_cast<off_t>(length);
        return static_cast<ssize_t>(length);
    };
    std::FILE* file = fopencookie(&size, "w", counter);
    if (!file)
        return std::nullopt;
    const bool counted = writeContent(file) && std::fflush(file) == 0;
    std::fclose(file);
    return counted ? std::make_optional(size) : std::nullopt;
}

// What is to be written: the content and, when known beforehand, its size.
class Content {
  public:
    Content(const std::function<bool(std::FILE*)>& writeContent, std::optional<uint64_t> size)
        : write(writeContent), knownSize(size) {}

    const std::function<bool(std::FILE*)>& write;
    const std::optional<uint64_t> knownSize;

    // The size, counted by producing the content once when it was not given.
    std::optional<off_t> size() const {
        if (knownSize)
            return static_cast<off_t>(*knownSize);
        if (!counted)
            counted = contentSize(write);
        return *counted;
    }

  private:
    mutable std::optional<std::optional<off_t>> counted;
};

// Flushes the rename to disk. A file system that cannot flush folders loses nothing by it,
// and a folder that may not be read cannot be opened to flush.
int syncFolder(int folder) {
    if (fsync(folder) == 0 || errno == EINVAL || errno == EROFS || errno == EBADF)
        return 0;
    return errno;
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

const char* kindOf(mode_t mode) {
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a file";
}

// Why a file may not be written over, or nothing when it may: only a regular file is, and in a
// sticky folder only one that belongs to the writer or to the folder's owner. That is the
// kernel's protected_regular=2 rule, applied whatever the system's setting: without it,
// another user could plant a file under the expected name (or swap one in during a run) and
// receive the results, or own them.
std::optional<std::string> refusalOf(const struct stat& folder, const struct stat& file) {
    if (S_ISDIR(file.st_mode))
        return std::string(std::strerror(EISDIR));
    if (!S_ISREG(file.st_mode))
        return std::string("not a regular file but ") + kindOf(file.st_mode);
    if ((folder.st_mode & S_ISVTX) != 0 && file.st_uid != geteuid() && file.st_uid != folder.st_uid)
        return std::string("a file in a sticky folder that belongs to neither this user nor "
                           "the folder's owner");
    return std::nullopt;
}

const char* const replacedMeanwhile = "replaced by another file during the run";

// The target as it is to be written: opened for writing without following a link and without
// waiting, and checked on the descriptor itself, which is what a write would go to.
struct OpenTarget {
    UniqueFd fd;
    struct stat status {};
};

std::optional<OpenTarget> openTarget(const Location& at, const struct stat& folder,
                                     const struct stat& entry, std::string* reason) {
    // Nothing but a regular file is ever opened: opening a FIFO or a device may already do
    // something (or wait for a reader).
    if (const auto refused = refusalOf(folder, entry)) {
        refuse(reason, *refused);
        return std::nullopt;
    }
    OpenTarget target;
    // A file that may not be written stays as it is, whatever its folder allows.
    target.fd.reset(
        openat(at.folder.get(), at.name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!target.fd || fstat(target.fd.get(), &target.status) != 0) {
        // A link or a FIFO swapped in after the name was looked at.
        refuse(reason, errno == ELOOP || errno == ENXIO ? replacedMeanwhile : std::strerror(errno));
        return std::nullopt;
    }
    if (const auto refused = refusalOf(folder, target.status)) {
        refuse(reason, *refused);
        return std::nullopt;
    }
    if (!sameFile(entry, target.status)) {
        refuse(reason, replacedMeanwhile);
        return std::nullopt;
    }
    return target;
}

// The check repeated just before the write: the descriptor still names a regular file that
// may be written, and the name still leads to it. False, with the reason, otherwise.
bool stillTheTarget(const Location& at, const struct stat& folder, const OpenTarget& target,
                    std::string* reason) {
    struct stat now {};
    struct stat named {};
    if (fstat(target.fd.get(), &now) != 0) {
        refuseWithError(reason, errno);
        return false;
    }
    if (const auto refused = refusalOf(folder, now)) {
        refuse(reason, *refused);
        return false;
    }
    if (fstatat(at.folder.get(), at.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        !sameFile(named, now)) {
        refuse(reason, replacedMeanwhile);
        return false;
    }
    return true;
}

bool noRoom(int error) {
    return error == ENOSPC || error == EDQUOT;
}

// Reserves `size` bytes from the start of the file with the kernel's fallocate (not
// posix_fallocate, whose fallback writes into the file to do it). 0 or the error number.
int reserve(int fd, off_t size) {
    if (size <= 0)
        return 0;
    return fallocate(fd, 0, 0, size) == 0 ? 0 : (errno != 0 ? errno : EIO);
}

std::string noReservation(int error) {
    return std::string("the space to write it in place cannot be reserved: ") +
           std::strerror(error);
}

// In place: reserve the whole new size, write, cut to size, flush. Only a disk error after the
// reservation can leave the target changed.
int writeInPlace(const Location& at, const struct stat& folder, OpenTarget target,
                 const Content& content, std::string* reason) {
    const std::optional<off_t> size = content.size();
    if (!size)
        return refuseWithError(reason, ENOMEM);
    if (!stillTheTarget(at, folder, target, reason))
        return -1;
    const int fd = target.fd.get();
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return refuseWithError(reason, errno);
    if (const int error = reserve(fd, *size); error != 0) {
        struct stat now {};
        if (fstat(fd, &now) == 0 && now.st_size > target.status.st_size)
            (void)ftruncate(fd, target.status.st_size);
        // Without a reservation a full disk could stop the write half-way.
        return error == EOPNOTSUPP || error == ENOSYS ? refuse(reason, noReservation(error))
                                                      : refuseWithError(reason, error);
    }
    if (lseek(fd, 0, SEEK_SET) != 0)
        return refuseWithError(reason, errno);
    off_t written = 0;
    if (const int error = writeStream(fd, content.write, written); error != 0)
        return refuseWithError(reason, error);
    if (ftruncate(fd, written) != 0 || fsync(fd) != 0)
        return refuseWithError(reason, errno);
    if (close(target.fd.release()) != 0)
        return refuseWithError(reason, errno);
    return 0;
}

// Puts the new file under the target's name: over the target that was opened, when the name
// still leads to it, or, for a new target, only where nothing has appeared meanwhile.
int putInPlace(const Location& at, const std::string& siblingName, const OpenTarget* target,
               const struct stat& folder, std::string* reason) {
    const int from = at.folder.get();
    if (target) {
        if (!stillTheTarget(at, folder, *target, reason))
            return EEXIST;
        return renameat(from, siblingName.c_str(), from, at.name.c_str()) == 0 ? 0 : errno;
    }
    if (renameat2(from, siblingName.c_str(), from, at.name.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno == EEXIST) {
        refuse(reason, replacedMeanwhile);
        return EEXIST;
    }
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without the flag: the name is looked at just before.
    struct stat named {};
    if (fstatat(from, at.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0) {
        refuse(reason, replacedMeanwhile);
        return EEXIST;
    }
    return renameat(from, siblingName.c_str(), from, at.name.c_str()) == 0 ? 0 : errno;
}

// Replaces the target by a new file when that keeps what it was. Returns 0 when done, -1 when
// it failed (reason set, target unchanged), or 1 when the target must be written in place
// instead: its properties cannot be given to a new file, or the disk has no room to reserve
// a second copy. Once a write of the new file has failed there is no way back to in place.
int replaceByRename(const Location& at, const struct stat& folder, const OpenTarget* target,
                    const Content& content, std::string* reason) {
    std::string siblingName;
    UniqueFd fresh = createSibling(at, siblingName);
    if (!fresh) {
        const int error = errno;
        // A folder that may not be written, or has no room left for a new entry.
        if (target && (error == EACCES || error == EPERM || noRoom(error)))
            return 1;
        return refuseWithError(reason, error);
    }
    auto discard = [&](int error) {
        fresh.reset();
        unlinkat(at.folder.get(), siblingName.c_str(), 0);
        return error;
    };
    const std::optional<off_t> size = content.size();
    if (!size)
        return refuseWithError(reason, discard(ENOMEM));
    // The room for the whole new file first, so that a nearly full disk is known before any
    // write, while writing in place is still a choice.
    if (const int error = reserve(fresh.get(), *size); error != 0) {
        if (target && noRoom(error)) {
            discard(error);
            return 1;
        }
        // Where nothing can be reserved the new file is written as it comes; it is only
        // ever renamed when complete, so a failed write still costs nothing.
        if (error != EOPNOTSUPP && error != ENOSYS)
            return refuseWithError(reason, discard(error));
    }
    off_t written = 0;
    int error = writeStream(fresh.get(), content.write, written);
    if (error == 0 && ftruncate(fresh.get(), written) != 0)
        error = errno;
    if (error == 0 && target && !keepProperties(target->fd.get(), target->status, fresh.get())) {
        discard(0);
        return 1;
    }
    if (error == 0 && fsync(fresh.get()) != 0)
        error = errno;
    if (error != 0)
        return refuseWithError(reason, discard(error));
    if (close(fresh.release()) != 0)
        return refuseWithError(reason, discard(errno));
    std::string replaced;
    if (const int error = putInPlace(at, siblingName, target, folder, &replaced); error != 0) {
        discard(error);
        return replaced.empty() ? refuseWithError(reason, error) : refuse(reason, replaced);
    }
    if (const int error = syncFolder(at.folder.get()); error != 0)
        return refuseWithError(reason, error);
    return 0;
}

// Whether writing in place could be done: the file system must be able to reserve space. The
// probe reserves the first byte, which a file with content has already; the file's size and
// content stay as they are.
int checkInPlace(const OpenTarget& target, std::string* reason) {
    if (fallocate(target.fd.get(), FALLOC_FL_KEEP_SIZE, 0, 1) == 0)
        return 0;
    const int error = errno;
    if (error == EOPNOTSUPP || error == ENOSYS)
        return refuse(reason, noReservation(error));
    // No room for one more byte is no reason to refuse yet: the new content may fit where
    // the old one is.
    return noRoom(error) ? 0 : refuseWithError(reason, error);
}

// What both the check and the write-back do: find the target, decide how it would be
// written, and (when `content` is given) write it.
int writeBack(const std::string& path, const Content* content, std::string* reason) {
    const HeldSignals held;
    std::optional<Location> at = locate(path, reason);
    if (!at)
        return -1;
    struct stat folder {};
    if (fstat(at->folder.get(), &folder) != 0)
        return refuseWithError(reason, errno);

    struct stat entry {};
    if (fstatat(at->folder.get(), at->name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT)
            return refuseWithError(reason, errno);
        if (content)
            return replaceByRename(*at, folder, nullptr, *content, reason);
        return createScratch(*at) ? 0 : refuseWithError(reason, errno);
    }
    std::optional<OpenTarget> target = openTarget(*at, folder, entry, reason);
    if (!target)
        return -1;

    if (target->status.st_nlink == 1) {
        if (!content) {
            UniqueFd scratch = createScratch(*at);
            if (scratch && keepProperties(target->fd.get(), target->status, scratch.get()))
                return 0;
        } else if (const int done = replaceByRename(*at, folder, &*target, *content, reason);
                   done != 1) {
            return done;
        }
    }
    if (!content)
        return checkInPlace(*target, reason);
    return writeInPlace(*at, folder, std::move(*target), *content, reason);
}

} // namespace

int replaceFileContent(const std::string& path, const std::function<bool(std::FILE*)>& writeContent,
                       std::string* reason) {
    const Content content{writeContent, std::nullopt};
    return writeBack(path, &content, reason);
}

int replaceFileContentOfSize(const std::string& path,
                             const std::function<bool(std::FILE*)>& writeContent, uint64_t size,
                             std::string* reason) {
    const Content content{writeContent, size};
    return writeBack(path, &content, reason);
}

int checkReplaceable(const std::string& path, std::string* reason) {
    return writeBack(path, nullptr, reason);
}

void ignoreFileSizeSignal() {
    std::signal(SIGXFSZ, SIG_IGN);
}
