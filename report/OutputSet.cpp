#include "OutputSet.h"

#include "ReportError.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string quoted(const std::string& path) {
    return "'" + path + "'";
}

[[noreturn]] void fail(const std::string& what, const std::string& path, int error) {
    throw ReportError(what + " " + quoted(path) + ": " + std::strerror(error));
}

std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string parentOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool isPage(const std::string& path) {
    const std::string name = nameOf(path);
    return name == "report.html" || name == "index.html";
}

void syncFolder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        fail("cannot open the folder", folder, errno);
    const int result = fsync(fd);
    const int error = errno;
    close(fd);
    // Some file systems cannot flush a folder; that is no failure of the write.
    if (result != 0 && error != EINVAL && error != EROFS)
        fail("cannot flush the folder", folder, error);
}

void writeWhole(const std::string& path, const std::string& content) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        fail("cannot write", path, errno);
    size_t done = 0;
    while (done < content.size()) {
        const ssize_t written = write(fd, content.data() + done, content.size() - done);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            close(fd);
            fail("cannot write", path, error);
        }
        done += static_cast<size_t>(written);
    }
    if (fsync(fd) != 0) {
        const int error = errno;
        close(fd);
        fail("cannot write", path, error);
    }
    if (close(fd) != 0)
        fail("cannot write", path, errno);
}

void removeTree(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

void makeFolder(const std::string& folder) {
    if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
        fail("cannot make the folder", folder, errno);
}

// Whether every entry under `folder` is one the set writes or removes, of the same kind, so
// that swapping the folders loses nothing of the user's.
bool holdsOnlyReportFiles(const std::string& folder, const std::set<std::string>& files,
                          const std::set<std::string>& folders, const std::string& prefix = "") {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string relative = prefix + entry.path().filename().string();
        const auto status = entry.symlink_status(error);
        if (error)
            return false;
        if (std::filesystem::is_regular_file(status)) {
            if (!files.count(relative))
                return false;
        } else if (std::filesystem::is_directory(status)) {
            if (!folders.count(relative) ||
                !holdsOnlyReportFiles(entry.path().string(), files, folders, relative + "/"))
                return false;
        } else {
            return false;
        }
    }
    return !error;
}

mode_t currentUmask() {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

} // namespace

void makeFolders(const std::string& folder) {
    const std::string path = withoutTrailingSlashes(folder);
    struct stat status {};
    if (stat(path.c_str(), &status) == 0) {
        if (!S_ISDIR(status.st_mode))
            throw ReportError(quoted(path) + " is not a folder");
        return;
    }
    if (errno != ENOENT)
        fail("cannot reach", path, errno);
    if (path.find('/') != std::string::npos && parentOf(path) != path)
        makeFolders(parentOf(path));
    makeFolder(path);
}

OutputSet::OutputSet(std::string folder) : folder_(withoutTrailingSlashes(std::move(folder))) {}

void OutputSet::add(const std::string& relativePath, std::string content) {
    entries_.push_back({relativePath, std::move(content)});
}

void OutputSet::removeOnCommit(const std::string& relativePath) {
    stale_.push_back(relativePath);
}

void OutputSet::check() const {
    struct stat status {};
    if (lstat(folder_.c_str(), &status) != 0) {
        if (errno != ENOENT)
            fail("cannot reach", folder_, errno);
        return;
    }
    if (!S_ISDIR(status.st_mode))
        throw ReportError(quoted(folder_) + " is not a folder");
    for (const Entry& entry : entries_) {
        // Each folder on the way must be a folder, the file itself a file or absent.
        std::string relative;
        size_t from = 0;
        for (;;) {
            const size_t slash = entry.path.find('/', from);
            relative = entry.path.substr(0, slash);
            const std::string path = folder_ + "/" + relative;
            const bool last = slash == std::string::npos;
            if (lstat(path.c_str(), &status) != 0)
                break;
            if (last && !S_ISREG(status.st_mode))
                throw ReportError("cannot replace " + quoted(path) + ": it is not a file");
            if (!last && !S_ISDIR(status.st_mode))
                throw ReportError("cannot write into " + quoted(path) + ": it is not a folder");
            if (last)
                break;
            from = slash + 1;
        }
    }
}

void OutputSet::commit() {
    check();
    const std::string parent = parentOf(folder_);
    makeFolders(parent);
    std::string pattern = parent + "/." + nameOf(folder_) + ".kerbitreport-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        fail("cannot make a temporary folder beside", folder_, errno);
    const std::string temporary = pattern;
    std::set<std::string> files, folders;
    try {
        struct stat old {};
        const bool exists = stat(folder_.c_str(), &old) == 0;
        // The new folder gets what a plain mkdir would give, or the earlier folder's mode.
        if (chmod(temporary.c_str(), exists ? old.st_mode & 07777 : 0777 & ~currentUmask()) != 0)
            fail("cannot set the mode of", temporary, errno);
        std::set<std::string> made;
        for (const Entry& entry : entries_) {
            for (size_t slash = entry.path.find('/'); slash != std::string::npos;
                 slash = entry.path.find('/', slash + 1)) {
                const std::string sub = entry.path.substr(0, slash);
                if (made.insert(sub).second)
                    makeFolder(temporary + "/" + sub);
                folders.insert(sub);
            }
            writeWhole(temporary + "/" + entry.path, entry.content);
            files.insert(entry.path);
        }
        for (const std::string& sub : made)
            syncFolder(temporary + "/" + sub);
        syncFolder(temporary);

        if (!exists) {
            if (rename(temporary.c_str(), folder_.c_str()) != 0)
                fail("cannot move the report into place as", folder_, errno);
            syncFolder(parent);
            return;
        }
        std::set<std::string> known = files;
        known.insert(stale_.begin(), stale_.end());
        if (holdsOnlyReportFiles(folder_, known, folders)) {
            if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, folder_.c_str(),
                          RENAME_EXCHANGE) == 0) {
                syncFolder(parent);
                removeTree(temporary); // the earlier report
                return;
            }
            if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP && errno != EPERM)
                fail("cannot swap the new report with", folder_, errno);
        }
        // One by one: the files, then the removals, then the pages from the deepest up.
        std::vector<const Entry*> order;
        for (const Entry& entry : entries_)
            if (!isPage(entry.path))
                order.push_back(&entry);
        std::vector<const Entry*> pages;
        for (const Entry& entry : entries_)
            if (isPage(entry.path))
                pages.push_back(&entry);
        std::stable_sort(pages.begin(), pages.end(), [](const Entry* a, const Entry* b) {
            return std::count(a->path.begin(), a->path.end(), '/') >
                   std::count(b->path.begin(), b->path.end(), '/');
        });
        for (const std::string& sub : folders)
            makeFolder(folder_ + "/" + sub);
        const auto move = [&](const std::string& path) {
            if (rename((temporary + "/" + path).c_str(), (folder_ + "/" + path).c_str()) != 0)
                fail("cannot move into place", folder_ + "/" + path, errno);
        };
        for (const Entry* entry : order)
            move(entry->path);
        for (const std::string& path : stale_)
            if (unlink((folder_ + "/" + path).c_str()) != 0 && errno != ENOENT)
                fail("cannot remove", folder_ + "/" + path, errno);
        for (const std::string& sub : folders)
            syncFolder(folder_ + "/" + sub);
        for (const Entry* entry : pages)
            move(entry->path);
        syncFolder(folder_);
        removeTree(temporary);
    } catch (...) {
        removeTree(temporary);
        throw;
    }
}

std::vector<std::string> existingFiles(const std::string& folder,
                                       const std::vector<std::string>& candidates) {
    std::vector<std::string> found;
    for (const std::string& candidate : candidates) {
        struct stat status {};
        if (lstat((withoutTrailingSlashes(folder) + "/" + candidate).c_str(), &status) == 0 &&
            S_ISREG(status.st_mode))
            found.push_back(candidate);
    }
    return found;
}

void refuseOutputHoldingInputs(const std::string& folder, const std::vector<std::string>& inputs) {
    char resolved[PATH_MAX];
    if (realpath(withoutTrailingSlashes(folder).c_str(), resolved) == nullptr)
        return; // a folder still to be made holds nothing
    const std::string output = resolved;
    for (const std::string& input : inputs) {
        if (realpath(parentOf(withoutTrailingSlashes(input)).c_str(), resolved) == nullptr)
            continue;
        const std::string where = resolved;
        if (where == output || where.starts_with(output == "/" ? output : output + "/"))
            throw ReportError("the output folder " + quoted(folder) + " holds the input " +
                              quoted(input) + "; give another --output");
    }
}
