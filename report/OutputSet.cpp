/*
 * Builds a set of files in a temporary folder beside the target and then puts them in place with
 * renames. The first add creates that folder; each add checks the new name against what the target
 * holds and writes the file through FileOut, which flushes it to disk. Then commit takes one of
 * three ways: rename onto a free name, exchange with the existing folder, or move file by file.
 * The list madePaths, shared by the sets of the process, tells the signal handler what to remove.
 * The destructor deletes whatever the temporary name still refers to.
 */
#include "OutputSet.h"

#include "ReportError.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <csignal>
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

// Takes the error number as an argument, so that a caller can save errno before a further call
// changes it, as syncFolder does around close.
[[noreturn]] void fail(const std::string& what, const std::string& path, int error) {
    throw ReportError(what + " " + quoted(path) + ": " + std::strerror(error));
}

// Keeps a lone slash, so that the root stays the root: "out//" becomes "out", "/" stays "/".
std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// Expects a path without trailing slashes: "a/b/c" gives "a/b", "/a" gives "/" and "a" gives ".",
// but "a/b/" would give "a/b".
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
    // Saved at once, since close may set errno too.
    const int error = errno;
    close(fd);
    // Some file systems cannot flush a folder; that is no failure of the write.
    if (result != 0 && error != EINVAL && error != EROFS)
        fail("cannot flush the folder", folder, error);
}

// A new file of the set, written as it comes; every write, the flush and the close checked.
class FileOut : public TextOut {
  public:
    explicit FileOut(std::string path) : path_(std::move(path)) {
        // O_EXCL makes a second add of the same path fail instead of overwriting the first file.
        fd_ = open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0)
            fail("cannot write", path_, errno);
    }
    ~FileOut() override {
        if (fd_ >= 0)
            close(fd_);
    }
    void finish() {
        drain();
        if (fsync(fd_) != 0)
            fail("cannot write", path_, errno);
        const int fd = fd_;
        // Given up before close, so that a failing close, which throws, does not lead the
        // destructor to close the same number again.
        fd_ = -1;
        if (close(fd) != 0)
            fail("cannot write", path_, errno);
    }

  protected:
    void drain() override {
        size_t done = 0;
        // A write may take only part of the buffer: if 4 of 10 bytes go out, the next call starts
        // at offset 4 with the remaining 6. A call interrupted by a signal is repeated.
        while (done < buffer_.size()) {
            const ssize_t written = write(fd_, buffer_.data() + done, buffer_.size() - done);
            if (written < 0 && errno == EINTR)
                continue;
            if (written < 0)
                fail("cannot write", path_, errno);
            done += static_cast<size_t>(written);
        }
        buffer_.clear();
    }

  private:
    std::string path_;
    int fd_ = -1;
};

void removeTree(const std::string& path) {
    // Errors are dropped because the caller is a destructor, which must not throw.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

// A folder that is already there counts as made. EEXIST does not tell a folder from a file, so
// commit runs check before it calls this.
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
        // Paths are compared relative to the top folder: inside "c11" the prefix is "c11/", so its
        // page is looked up as "c11/report.html".
        const std::string relative = prefix + entry.path().filename().string();
        // The link itself is examined, not its target, so a symbolic link is neither file nor
        // folder here and makes the answer false.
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
    // A folder that cannot be opened yields no entries but sets the error, and so does not pass
    // for an empty one.
    return !error;
}

mode_t currentUmask() {
    // The mask can only be read by setting it, so it is 0 for a moment and then put back.
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// What an interrupted run must remove: the temporary folders and everything made in them,
// in the order made. Changed only while termination signals are held, so that the handler
// (cleanUpOutputOnSignal) reads it whole; it only calls unlink and rmdir.
std::vector<std::string> madePaths;

// Holds back SIGINT and SIGTERM for the life of the object. A signal that arrives meanwhile stays
// pending and is delivered once the earlier mask is restored.
class Held {
  public:
    Held() {
        sigset_t held;
        sigemptyset(&held);
        sigaddset(&held, SIGINT);
        sigaddset(&held, SIGTERM);
        sigprocmask(SIG_BLOCK, &held, &before_);
    }
    ~Held() { sigprocmask(SIG_SETMASK, &before_, nullptr); }

  private:
    sigset_t before_;
};

// The slash in the comparison keeps neighbours apart: forgetting "/a/b" drops "/a/b/c" but leaves
// "/a/bc".
void forget(const std::string& prefix) {
    std::erase_if(madePaths, [&](const std::string& path) {
        return path == prefix || path.starts_with(prefix + "/");
    });
}

} // namespace

void cleanUpOutputOnSignal() {
    // Goes backwards because rmdir needs an empty folder: the files in "c11" go first, then "c11",
    // then the temporary folder. Where unlink fails, as it does on a folder, rmdir is tried.
    for (size_t i = madePaths.size(); i-- > 0;)
        if (unlink(madePaths[i].c_str()) != 0)
            rmdir(madePaths[i].c_str());
}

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
    // Recursion ends at a folder that exists, at a relative name without a slash, or at the root,
    // which is its own parent. For "a/b/c" with only "a" present, "a/b" is made first and "a/b/c"
    // after it.
    if (path.find('/') != std::string::npos && parentOf(path) != path)
        makeFolders(parentOf(path));
    makeFolder(path);
}

// The slashes must go, since parentOf and nameOf split at the last one: "out/" would have "out" as
// parent and an empty name.
OutputSet::OutputSet(std::string folder) : folder_(withoutTrailingSlashes(std::move(folder))) {}

OutputSet::~OutputSet() {
    const Held held;
    if (!temporary_.empty()) {
        removeTree(temporary_);
        forget(temporary_);
    }
}

const std::string& OutputSet::temporary() {
    if (!temporary_.empty())
        return temporary_;
    // Comes before the first mkdir, so that a refused output leaves no new parent folders.
    check();
    const std::string parent = parentOf(folder_);
    makeFolders(parent);
    // Lies in the same parent as the output, because rename does not work across file systems.
    // mkdtemp replaces the six X in place, so the string must be writable.
    std::string pattern = parent + "/." + nameOf(folder_) + ".kerbitreport-XXXXXX";
    // Spans the creation and the entry in madePaths, so that no signal finds a folder that is not
    // yet listed.
    const Held held;
    if (mkdtemp(pattern.data()) == nullptr)
        fail("cannot make a temporary folder beside", folder_, errno);
    temporary_ = pattern;
    madePaths.push_back(temporary_);
    // The new folder gets what a plain mkdir would give, or the earlier folder's mode.
    struct stat old {};
    const bool exists = stat(folder_.c_str(), &old) == 0;
    // mkdtemp makes the folder with mode 0700. With a umask of 022 a new output gets 0777 & ~022 =
    // 0755.
    if (chmod(temporary_.c_str(), exists ? old.st_mode & 07777 : 0777 & ~currentUmask()) != 0)
        fail("cannot set the mode of", temporary_, errno);
    return temporary_;
}

void OutputSet::add(const std::string& relativePath, const std::string& content) {
    add(relativePath, [&](TextOut& out) { out += content; });
}

void OutputSet::add(const std::string& relativePath,
                    const std::function<void(TextOut&)>& produce) {
    const std::string& base = temporary();
    {
        const Held held;
        // Makes each leading folder once, outermost first: "a/b/c.html" yields "a" and then "a/b".
        for (size_t slash = relativePath.find('/'); slash != std::string::npos;
             slash = relativePath.find('/', slash + 1)) {
            const std::string sub = relativePath.substr(0, slash);
            if (std::find(folders_.begin(), folders_.end(), sub) == folders_.end()) {
                makeFolder(base + "/" + sub);
                madePaths.push_back(base + "/" + sub);
                folders_.push_back(sub);
            }
        }
        // Listed before the file exists; should a signal come in between, the unlink in the
        // handler merely fails.
        madePaths.push_back(base + "/" + relativePath);
    }
    entries_.push_back(relativePath);
    check(); // the new name may not take a folder's place in the output
    FileOut file(base + "/" + relativePath);
    produce(file);
    file.finish();
}

void OutputSet::removeOnCommit(const std::string& relativePath) {
    // The path must not also be added: when moving file by file, commit does the removals after
    // the ordinary files are in place and would delete the new one.
    stale_.push_back(relativePath);
}

void OutputSet::check() const {
    struct stat status {};
    // lstat does not follow links, so an output folder that is itself a symbolic link is refused.
    if (lstat(folder_.c_str(), &status) != 0) {
        if (errno != ENOENT)
            fail("cannot reach", folder_, errno);
        return;
    }
    if (!S_ISDIR(status.st_mode))
        throw ReportError(quoted(folder_) + " is not a folder");
    for (const std::string& entry : entries_) {
        // Each folder on the way must be a folder, the file itself a file or absent.
        size_t from = 0;
        // For "c11/report.html" the first round looks at "c11" and the second at the whole path.
        // Once something is missing, nothing can lie below it and the walk ends.
        for (;;) {
            const size_t slash = entry.find('/', from);
            const std::string path = folder_ + "/" + entry.substr(0, slash);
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
    const std::string base = temporary(); // an empty set is an empty folder
    // From here the set is put in place: interrupt and terminate wait until it is.
    const Held held;
    check();
    const std::string parent = parentOf(folder_);
    // Sorting puts "a" before "a/b", the order in which the folders have to be made further down.
    std::sort(folders_.begin(), folders_.end());
    for (const std::string& sub : folders_)
        syncFolder(base + "/" + sub);
    syncFolder(base);
    struct stat old {};
    if (stat(folder_.c_str(), &old) != 0) {
        if (rename(base.c_str(), folder_.c_str()) != 0)
            fail("cannot move the report into place as", folder_, errno);
        // The temporary name is gone after the rename; clearing it keeps the destructor from
        // acting on it.
        forget(temporary_);
        temporary_.clear();
        syncFolder(parent);
        return;
    }
    std::set<std::string> known(entries_.begin(), entries_.end());
    known.insert(stale_.begin(), stale_.end());
    const std::set<std::string> folders(folders_.begin(), folders_.end());
    if (holdsOnlyReportFiles(folder_, known, folders)) {
        if (renameat2(AT_FDCWD, base.c_str(), AT_FDCWD, folder_.c_str(), RENAME_EXCHANGE) == 0) {
            syncFolder(parent);
            return; // the destructor removes the earlier report, now in the temporary's place
        }
        // These errors are taken to mean that an exchange is not supported here and lead on to the
        // single moves; with another one the commit ends, both folders unchanged.
        if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP && errno != EPERM)
            fail("cannot swap the new report with", folder_, errno);
    }
    // One by one: the files, then the removals, then the pages from the deepest up.
    std::vector<std::string> order, pages;
    for (const std::string& entry : entries_)
        (isPage(entry) ? pages : order).push_back(entry);
    // More slashes go first: "c11/report.html" is moved before "index.html".
    std::stable_sort(pages.begin(), pages.end(), [](const std::string& a, const std::string& b) {
        return std::count(a.begin(), a.end(), '/') > std::count(b.begin(), b.end(), '/');
    });
    for (const std::string& sub : folders_)
        makeFolder(folder_ + "/" + sub);
    const auto move = [&](const std::string& path) {
        if (rename((base + "/" + path).c_str(), (folder_ + "/" + path).c_str()) != 0)
            fail("cannot move into place", folder_ + "/" + path, errno);
    };
    for (const std::string& entry : order)
        move(entry);
    // A stale file that is already gone is no error.
    for (const std::string& path : stale_)
        if (unlink((folder_ + "/" + path).c_str()) != 0 && errno != ENOENT)
            fail("cannot remove", folder_ + "/" + path, errno);
    // Flushed before the first page moves, so that the files renamed into these folders are on
    // disk by then.
    for (const std::string& sub : folders_)
        syncFolder(folder_ + "/" + sub);
    for (const std::string& entry : pages)
        move(entry);
    syncFolder(folder_);
}

std::vector<std::string> existingFiles(const std::string& folder,
                                       const std::vector<std::string>& candidates) {
    std::vector<std::string> found;
    for (const std::string& candidate : candidates) {
        struct stat status {};
        // A symbolic link does not count as a regular file, even if it points to one.
        if (lstat((withoutTrailingSlashes(folder) + "/" + candidate).c_str(), &status) == 0 &&
            S_ISREG(status.st_mode))
            found.push_back(candidate);
    }
    return found;
}

void refuseOutputHoldingInputs(const std::string& folder, const std::vector<std::string>& inputs) {
    char resolved[PATH_MAX];
    // realpath resolves links and "..", so that two spellings of one folder compare equal.
    if (realpath(withoutTrailingSlashes(folder).c_str(), resolved) == nullptr)
        return; // a folder still to be made holds nothing
    const std::string output = resolved;
    for (const std::string& input : inputs) {
        if (realpath(parentOf(withoutTrailingSlashes(input)).c_str(), resolved) == nullptr)
            continue;
        const std::string where = resolved;
        // With output "/a/out", an input in "/a/out/x" is refused and one in "/a/outer" is not.
        // The root is compared without an added slash, as "//" would match no resolved path.
        if (where == output || where.starts_with(output == "/" ? output : output + "/"))
            throw ReportError("the output folder " + quoted(folder) + " holds the input " +
                              quoted(input) + "; give another --output");
    }
}
