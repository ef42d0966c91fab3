#include "FolderLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

FolderLock::~FolderLock() {
    if (fd >= 0) {
        close(fd);
    }
}

bool FolderLock::take(const std::string& folder, std::string& error) {
    const std::string path = folder + "/.lock";
    // Close-on-exec: the jobs must not hold the lock after kerbitsweep has gone.
    const int opened = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (opened < 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    // flock goes with the open file: the kernel drops it however the process ends.
    if (flock(opened, LOCK_EX | LOCK_NB) != 0) {
        const int reason = errno;
        char holder[32] = {};
        const ssize_t n = pread(opened, holder, sizeof holder - 1, 0);
        close(opened);
        if (reason != EWOULDBLOCK) {
            error = "cannot lock " + path + ": " + std::strerror(reason);
            return false;
        }
        std::string pid = n > 0 ? std::string(holder, std::size_t(n)) : "";
        pid = pid.substr(0, pid.find('\n'));
        error = folder + " is in use by another kerbitsweep" +
                (pid.empty() ? std::string() : " (process " + pid + ")");
        return false;
    }
    const std::string pid = std::to_string(getpid()) + "\n";
    if (ftruncate(opened, 0) != 0 || pwrite(opened, pid.data(), pid.size(), 0) < 0) {
        // The lock holds all the same; only the message of a second sweep is poorer.
    }
    fd = opened;
    return true;
}
