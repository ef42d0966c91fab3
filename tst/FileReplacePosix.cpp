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
// open. Returns 0 or the error number of the write that failed.
int writeStream(int fd, const std::function<bool(std::FILE*)>& writeContent) {
    const int copy = dup(fd);
    std::FILE* file = copy >= 0 ? fdopen(copy, "w") : nullptr;
    if (!file) {
        const int error = errno;
        if (copy >= 0)
            close(copy);
        return error;
    }
    errno = 0;
    bool written = writeContent(file) && std::fflush(file) == 0 && !std::ferror(file);
    int error = written ? 0 : (errno != 0 ? errno : EIO);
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

// Flushes the rename to disk. A file system that cannot flush folders loses nothing by it,
// and a folder that may not be read cannot be opened to flush.
int syncFolder(int folder) {
    if (fsync(folder) == 0 || errno == EINVAL || errno == EROFS || errno == EBADF)
        return 0;
    return errno;
}

// In place: reserve, write, cut to size, flush. Only a failure after the reservation (an
// error of the disk itself) can leave the target changed.
int writeInPlace(UniqueFd target, const struct stat& was,
                 const std::function<bool(std::FILE*)>& writeContent, std::string* reason) {
    const std::optional<off_t> size = contentSize(writeContent);
    if (!size)
        return refuseWithError(reason, ENOMEM);
    const int flags = fcntl(target.get(), F_GETFL);
    if (flags < 0 || fcntl(target.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return refuseWithError(reason, errno);
    // fallocate rather than posix_fallocate: where the file system cannot reserve, the latter
    // writes into the file to do it, which would already change the target.
    if (*size > 0 && fallocate(target.get(), 0, 0, *size) != 0 && errno != EOPNOTSUPP) {
        const int error = errno;
        struct stat now {};
        if (fstat(target.get(), &now) == 0 && now.st_size > was.st_size)
            (void)ftruncate(target.get(), was.st_size);
        return refuseWithError(reason, error);
    }
    if (lseek(target.get(), 0, SEEK_SET) != 0)
        return refuseWithError(reason, errno);
    if (const int error = writeStream(target.get(), writeContent); error != 0)
        return refuseWithError(reason, error);
    if (ftruncate(target.get(), *size) != 0 || fsync(target.get()) != 0)
        return refuseWithError(reason, errno);
    if (close(target.release()) != 0)
        return refuseWithError(reason, errno);
    return 0;
}

// The whole text straight into a terminal, a pipe or a device.
int writeDirectly(const Location& at, const std::function<bool(std::FILE*)>& writeContent,
                  std::string* reason) {
    UniqueFd target(openat(at.folder.get(), at.name.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!target)
        return refuseWithError(reason, errno);
    if (const int error = writeStream(target.get(), writeContent); error != 0)
        return refuseWithError(reason, error);
    if (close(target.release()) != 0)
        return refuseWithError(reason, errno);
    return 0;
}

// A disk without room for a second copy may still hold the new content where the old one is.
bool roomForOneCopyOnly(int error) {
    return error == ENOSPC || error == EDQUOT;
}

// Replaces the target by a new file when that keeps what it was. Returns 0 when done, -1 when
// it failed (reason set), or 1 when the target must be written in place instead.
int replaceByRename(const Location& at, const UniqueFd& target, const struct stat* was,
                    const std::function<bool(std::FILE*)>& writeContent, std::string* reason) {
    std::string siblingName;
    UniqueFd fresh = createSibling(at, siblingName);
    if (!fresh)
        return was ? 1 : refuseWithError(reason, errno);
    auto discard = [&](int error) {
        fresh.reset();
        unlinkat(at.folder.get(), siblingName.c_str(), 0);
        return error;
    };
    int error = writeStream(fresh.get(), writeContent);
    if (error == 0 && was && !keepProperties(target.get(), *was, fresh.get())) {
        discard(0);
        return 1;
    }
    if (error == 0 && fsync(fresh.get()) != 0)
        error = errno;
    if (error != 0) {
        discard(error);
        return was && roomForOneCopyOnly(error) ? 1 : refuseWithError(reason, error);
    }
    if (close(fresh.release()) != 0)
        return refuseWithError(reason, discard(errno));
    if (renameat(at.folder.get(), siblingName.c_str(), at.folder.get(), at.name.c_str()) != 0)
        return refuseWithError(reason, discard(errno));
    if (const int error = syncFolder(at.folder.get()); error != 0)
        return refuseWithError(reason, error);
    return 0;
}

// What both the check and the write-back do: find the target, decide how it would be
// written, and (when `writeContent` is given) write it.
int writeBack(const std::string& path, const std::function<bool(std::FILE*)>* writeContent,
              std::string* reason) {
    const HeldSignals held;
    std::optional<Location> at = locate(path, reason);
    if (!at)
        return -1;

    struct stat entry {};
    if (fstatat(at->folder.get(), at->name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT)
            return refuseWithError(reason, errno);
        if (writeContent)
            return replaceByRename(*at, UniqueFd(), nullptr, *writeContent, reason);
        return createScratch(*at) ? 0 : refuseWithError(reason, errno);
    }
    if (S_ISDIR(entry.st_mode))
        return refuseWithError(reason, EISDIR);
    if (!S_ISREG(entry.st_mode)) {
        if (writeContent)
            return writeDirectly(*at, *writeContent, reason);
        // Opening a device or a pipe may do something already: only its permission is asked.
        return faccessat(at->folder.get(), at->name.c_str(), W_OK, AT_EACCESS) == 0
                   ? 0
                   : refuseWithError(reason, errno);
    }

    // A file that may not be written stays as it is, whatever its folder allows.
    UniqueFd target(
        openat(at->folder.get(), at->name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat was {};
    if (!target || fstat(target.get(), &was) != 0)
        return refuseWithError(reason, errno);
    if (!S_ISREG(was.st_mode))
        return refuseWithError(reason, EINVAL);

    if (was.st_nlink == 1) {
        if (!writeContent) {
            UniqueFd scratch = createScratch(*at);
            if (scratch && keepProperties(target.get(), was, scratch.get()))
                return 0;
        } else if (const int done = replaceByRename(*at, target, &was, *writeContent, reason);
                   done != 1) {
            return done;
        }
    }
    if (!writeContent)
        return 0; // in place: the target opened for writing
    return writeInPlace(std::move(target), was, *writeContent, reason);
}

} // namespace

int replaceFileContent(const std::string& path, const std::function<bool(std::FILE*)>& writeContent,
                       std::string* reason) {
    return writeBack(path, &writeContent, reason);
}

int checkReplaceable(const std::string& path, std::string* reason) {
    return writeBack(path, nullptr, reason);
}

void ignoreFileSizeSignal() {
    std::signal(SIGXFSZ, SIG_IGN);
}
