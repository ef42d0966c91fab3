/*
 * Replaces a whole file by writing a hidden temporary beside it and renaming that over the target.
 * The path form opens the target's folder and passes its descriptor on, so creating, renaming,
 * cleaning up and flushing all work relative to one open folder. The content comes from a callback
 * that is given the temporary's descriptor; the text forms pass one built on writeAll. Failures
 * travel in errno until they are turned into the reason text.
 */
#include "AtomicWrite.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string failure(const std::string& what, const std::string& name, int error) {
    return what + " " + name + ": " + std::strerror(error);
}

// 48 random bits print as 12 hex digits; isTemporaryOf relies on this exact length.
constexpr std::size_t suffixDigits = 12;

// A new, unused hidden name beside the target, opened for writing; -1 when none could be made.
int openTemporary(int folder, const std::string& name, unsigned mode, std::string& temporary) {
    static std::mt19937_64 draws{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, "%0*llx", static_cast<int>(suffixDigits),
                      static_cast<unsigned long long>(draws() & 0xffffffffffffULL));
        temporary = "." + name + "." + suffix + ".tmp";
        // O_EXCL refuses a name that exists, even as a link, so the descriptor belongs to a file
        // made here.
        const int fd = openat(folder, temporary.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        // Only a name clash is worth another draw; other errors go to the caller in errno.
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

} // namespace

// The length is compared first, which keeps the later indexes inside the entry. For the name
// "plan" it must be 1 + 4 + 1 + 12 + 4 = 22, and the suffix starts at 2 + 4 = 6.
bool isTemporaryOf(std::string_view entry, std::string_view name) {
    // "." name "." suffix ".tmp"
    if (entry.size() != 1 + name.size() + 1 + suffixDigits + 4 || entry[0] != '.' ||
        entry.substr(1, name.size()) != name || entry[1 + name.size()] != '.' ||
        !entry.ends_with(".tmp")) {
        return false;
    }
    const std::string_view suffix = entry.substr(2 + name.size(), suffixDigits);
    return std::ranges::all_of(suffix, [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    });
}

bool writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // A write that takes nothing sets no errno, so one is supplied for the caller's
            // message.
            if (n == 0) {
                errno = EIO;
            }
            return false;
        }
        text.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

bool syncFolder(int folder) {
    return fsync(folder) == 0;
}

bool replaceAtomicallyAt(int folder, const std::string& name,
                         const std::function<bool(int fd)>& writeContent, unsigned mode,
                         std::string* reason) {
    std::string temporary;
    std::string why;
    const int fd = openTemporary(folder, name, mode, temporary);
    if (fd < 0) {
        why = failure("cannot create a new file for", name, errno);
    } else {
        bool ok = true;
        // Cleared so that a callback which fails without setting errno is reported as EIO, not
        // with a stale error.
        errno = 0;
        if (!writeContent(fd)) {
            why = failure("cannot write", name, errno != 0 ? errno : EIO);
            ok = false;
        } else if (fsync(fd) != 0) {
            why = failure("cannot flush", name, errno);
            ok = false;
        }
        // A failing close can be the first report of a failed write (NFS, quotas).
        if (close(fd) != 0 && ok) {
            why = failure("cannot write", name, errno);
            ok = false;
        }
        // The rename comes after the flush and the close, so the target's name passes only to
        // content that was completely written.
        if (ok && renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) {
            why = failure("cannot put in place", name, errno);
            ok = false;
        }
        if (!ok) {
            unlinkat(folder, temporary.c_str(), 0);
        } else if (!syncFolder(folder)) {
            // The file is in place but its entry may not survive a crash: say so.
            why = failure("cannot flush the folder of", name, errno);
        }
    }
    if (why.empty()) {
        return true;
    }
    if (reason != nullptr) {
        *reason = why;
    }
    return false;
}

bool writeFileAtomicallyAt(int folder, const std::string& name, std::string_view text,
                           std::string* reason, unsigned mode) {
    return replaceAtomicallyAt(
        folder, name, [text](int fd) { return writeAll(fd, text); }, mode, reason);
}

bool writeFileAtomically(const std::string& path, std::string_view text, std::string* reason,
                         unsigned mode, bool exactMode) {
    // "a/b" splits into "a" and "b", "/b" into "/" and "b", and a bare "b" into "." and "b".
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        if (reason)
            *reason = failure("cannot open the folder of", path, errno);
        return false;
    }
    std::string why;
    // With exactMode the mode is set before the first byte is written, because the umask may have
    // taken bits away at creation.
    const bool written = replaceAtomicallyAt(
        descriptor, name,
        [&](int fd) { return (!exactMode || fchmod(fd, mode) == 0) && writeAll(fd, text); }, mode,
        &why);
    close(descriptor);
    if (!written && reason)
        *reason = "cannot write " + path + ": " + why;
    return written;
}
