#include "FolderLock.h"

#include "CampaignFolder.h"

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

bool FolderLock::take(int folder, const std::string& shown, std::string& error) {
    // Close-on-exec: kerbitreport must not hold the lock after kerbitsweep has gone.
    const int opened = openOwnFile(folder, ".lock", false, false, error, shown + "/.lock");
    if (opened < 0) {
        return false;
    }
    // Exclusive, and with the open file: the kernel drops it however the process ends.
    if (flock(opened, LOCK_EX | LOCK_NB) != 0) {
        const int reason = errno;
        char holder[32] = {};
        const int reader = openat(folder, ".lock", O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        const ssize_t n = reader >= 0 ? pread(reader, holder, sizeof holder - 1, 0) : -1;
        if (reader >= 0) {
            close(reader);
        }
        close(opened);
        if (reason != EWOULDBLOCK) {
            error = "cannot lock " + shown + "/.lock: " + std::strerror(reason);
            return false;
        }
        std::string pid = n > 0 ? std::string(holder, std::size_t(n)) : "";
        pid = pid.substr(0, pid.find('\n'));
        error = shown + " is in use by another kerbitsweep" +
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
