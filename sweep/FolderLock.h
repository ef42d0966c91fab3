// The lock that keeps a second kerbitsweep off a campaign folder while one runs on it.
#pragma once

#include <string>

class FolderLock {
  public:
    FolderLock() = default;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock();

    // Takes the lock on `folder` (its file ".lock"), without waiting. On failure says why,
    // naming the process that holds it when it is known.
    bool take(const std::string& folder, std::string& error);

  private:
    int fd = -1;
};
