// The lock that keeps a second kerbitsweep off a campaign folder while one runs on it.
#pragma once

#include <string>

class FolderLock {
  public:
    FolderLock() = default;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock();

    // Takes the lock on the open campaign folder `folder` (its file ".lock", never a link),
    // without waiting; `shown` names the folder in messages. On failure says why, naming the
    // process that holds it when it is known.
    bool take(int folder, const std::string& shown, std::string& error);

  private:
    int fd = -1;
};
