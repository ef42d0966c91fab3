#include "FileReplace.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <random>
#include <sys/stat.h>
#include <windows.h>

namespace {

constexpr int nameAttempts = 100;

std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos)
        return ".";
    return path.substr(0, slash + 1 == path.size() ? slash + 1 : slash);
}

std::string nameOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\:");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Opens a new file beside the target in text mode, so that lines end with CR LF.
int createSibling(const std::string& target, std::string& siblingPath) {
    std::random_device seed;
    std::mt19937_64 random(seed() ^ GetTickCount64());
    const std::string stem = folderOf(target) + "\\." + nameOf(target).substr(0, 200) + ".";
    for (int attempt = 0; attempt < nameAttempts; ++attempt) {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, "%012llx",
                      static_cast<unsigned long long>(random() & 0xffffffffffffULL));
        siblingPath = stem + suffix + ".tmp";
        const int fd = _open(siblingPath.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_TEXT,
                             _S_IREAD | _S_IWRITE);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

bool writeAndClose(std::FILE* file, const std::function<bool(std::FILE*)>& writeContent,
                   bool syncToDisk) {
    bool written = writeContent(file) && std::fflush(file) == 0 && !std::ferror(file);
    if (written && syncToDisk)
        written = _commit(_fileno(file)) == 0;
    const bool closed = std::fclose(file) == 0;
    return written && closed;
}

int refuse(std::string* reason, const std::string& text) {
    if (reason)
        *reason = text;
    return -1;
}

int refuseWithError(std::string* reason, int error) {
    return refuse(reason, std::strerror(error != 0 ? error : EIO));
}

// The system's text for a failed Windows call, without its line end.
std::string systemMessage(DWORD error) {
    char text[512] = "";
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, 0, text, sizeof text, nullptr);
    std::string message(text, length);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
        message.pop_back();
    return message.empty() ? "error " + std::to_string(error) : message;
}

// Both the check and the write-back: a folder or a read-only file is refused; a device takes
// the text directly; anything else is replaced by a new file moved over it.
int writeBack(const std::string& path, const std::function<bool(std::FILE*)>* writeContent,
              std::string* reason) {
    if (path.empty())
        return refuseWithError(reason, ENOENT);
    struct _stat64 existing {};
    const bool exists = _stat64(path.c_str(), &existing) == 0;
    if (exists) {
        if ((existing.st_mode & _S_IFMT) == _S_IFDIR)
            return refuseWithError(reason, EISDIR);
        if ((existing.st_mode & _S_IFMT) != _S_IFREG) {
            if (!writeContent)
                return 0;
            // Devices such as NUL or CON take the text directly.
            std::FILE* device = std::fopen(path.c_str(), "w");
            if (!device)
                return refuseWithError(reason, errno);
            return writeAndClose(device, *writeContent, false) ? 0 : refuseWithError(reason, errno);
        }
        // A read-only file stays as it is, as opening it for writing would refuse.
        if (_access(path.c_str(), 2) != 0)
            return refuseWithError(reason, errno);
    }

    std::string siblingPath;
    const int fd = createSibling(path, siblingPath);
    if (fd < 0)
        return refuseWithError(reason, errno);
    if (!writeContent) {
        _close(fd);
        _unlink(siblingPath.c_str());
        return 0;
    }
    std::FILE* file = _fdopen(fd, "w");
    if (!file) {
        const int error = errno;
        _close(fd);
        _unlink(siblingPath.c_str());
        return refuseWithError(reason, error);
    }
    if (!writeAndClose(file, *writeContent, true)) {
        const int error = errno;
        _unlink(siblingPath.c_str());
        return refuseWithError(reason, error);
    }
    if (MoveFileExA(siblingPath.c_str(), path.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
        const DWORD error = GetLastError();
        _unlink(siblingPath.c_str());
        return refuse(reason, systemMessage(error));
    }
    return 0;
}

} // namespace

int replaceFileContent(const std::string& path, const std::function<bool(std::FILE*)>& writeContent,
                       std::string* reason) {
    return writeBack(path, &writeContent, reason);
}

int replaceFileContentOfSize(const std::string& path,
                             const std::function<bool(std::FILE*)>& writeContent, uint64_t,
                             std::string* reason) {
    // Windows writes no file in place, so the size is not needed.
    return writeBack(path, &writeContent, reason);
}

int checkReplaceable(const std::string& path, std::string* reason) {
    return writeBack(path, nullptr, reason);
}

void ignoreFileSizeSignal() {
    // Windows has no file-size signal.
}
