#include "FileReplace.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int maximumLinkDepth = 40;
constexpr int nameAttempts = 100;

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

std::optional<std::string> readLink(const std::string& path, size_t sizeHint) {
    std::string target(sizeHint + 1, '\0');
    for (;;) {
        const ssize_t length = readlink(path.c_str(), target.data(), target.size());
        if (length < 0)
            return std::nullopt;
        if (static_cast<size_t>(length) < target.size()) {
            target.resize(static_cast<size_t>(length));
            return target;
        }
        target.resize(target.size() * 2);
    }
}

// The path with every symbolic link of its last component followed, so that the file a link
// points to is replaced, not the link.
std::optional<std::string> followLinks(std::string path) {
    for (int depth = 0; depth < maximumLinkDepth; ++depth) {
        struct stat status {};
        if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
            return path;
        const std::optional<std::string> target =
            readLink(path, static_cast<size_t>(status.st_size));
        if (!target || target->empty())
            return std::nullopt;
        path = (*target)[0] == '/' ? *target : folderOf(path) + "/" + *target;
    }
    return std::nullopt;
}

// Opens a new file beside the target, named so that it neither clashes nor shows in listings.
int createSibling(const std::string& target, std::string& siblingPath) {
    std::random_device seed;
    std::mt19937_64 random((static_cast<uint64_t>(seed()) << 32) ^ static_cast<uint64_t>(getpid()));
    const std::string stem = folderOf(target) + "/." + nameOf(target).substr(0, 200) + ".";
    for (int attempt = 0; attempt < nameAttempts; ++attempt) {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, "%012llx",
                      static_cast<unsigned long long>(random() & 0xffffffffffffULL));
        siblingPath = stem + suffix + ".tmp";
        const int fd = open(siblingPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

bool writeAndClose(int fd, const std::function<bool(std::FILE*)>& writeContent, bool syncToDisk) {
    std::FILE* file = fdopen(fd, "w");
    if (!file) {
        close(fd);
        return false;
    }
    bool written = writeContent(file) && std::fflush(file) == 0 && !std::ferror(file);
    if (written && syncToDisk)
        written = fsync(fd) == 0;
    const bool closed = std::fclose(file) == 0;
    return written && closed;
}

// Terminals, pipes and devices cannot be renamed over; they take the text directly.
int writeInPlace(const std::string& target, const std::function<bool(std::FILE*)>& writeContent) {
    const int fd = open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        return -1;
    return writeAndClose(fd, writeContent, false) ? 0 : -1;
}

void syncFolder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    fsync(fd); // the rename is done; a folder that cannot be synced loses nothing now
    close(fd);
}

} // namespace

int replaceFileContent(const std::string& path,
                       const std::function<bool(std::FILE*)>& writeContent) {
    const std::optional<std::string> resolved = followLinks(path);
    if (!resolved)
        return -1;
    const std::string& target = *resolved;

    struct stat existing {};
    const bool exists = stat(target.c_str(), &existing) == 0;
    if (!exists && errno != ENOENT)
        return -1;
    if (exists) {
        if (S_ISDIR(existing.st_mode))
            return -1;
        if (!S_ISREG(existing.st_mode))
            return writeInPlace(target, writeContent);
        // A file that may not be written stays as it is, as opening it for writing would refuse.
        const int probe = open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (probe < 0)
            return -1;
        close(probe);
    }

    std::string siblingPath;
    const int fd = createSibling(target, siblingPath);
    if (fd < 0)
        return -1;
    bool ok = true;
    if (exists) {
        // The owner first: changing it may clear the set-id bits that the mode then restores.
        if (fchown(fd, existing.st_uid, existing.st_gid) != 0) {
            // Only a privileged writer may give a file away; the writer then owns the new file.
        }
        ok = fchmod(fd, existing.st_mode & 07777) == 0;
    }
    if (!ok) {
        close(fd);
    } else {
        ok = writeAndClose(fd, writeContent, true);
    }
    if (ok)
        ok = rename(siblingPath.c_str(), target.c_str()) == 0;
    if (!ok) {
        unlink(siblingPath.c_str());
        return -1;
    }
    syncFolder(folderOf(target));
    return 0;
}

void ignoreFileSizeSignal() {
    std::signal(SIGXFSZ, SIG_IGN);
}
