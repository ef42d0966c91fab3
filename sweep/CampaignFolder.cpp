/*
 * Opens the campaign directory once by path and then reaches what is inside it by name relative to
 * that descriptor, so a later rename of the directory cannot redirect the work.
 * CampaignFolder::open yields the object; state() and unsafeEntry() only look, while writeFile,
 * subfolder and clear change the disk. The free functions take a bare descriptor and serve any
 * open folder. Failures come back as text in `error` or as the returned string, with no exceptions
 * thrown for them. Steps that create, move or remove entries flush the affected folder before they
 * report success.
 */
#include "CampaignFolder.h"

#include "AtomicWrite.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Counts levels below a top-level name, which is depth 0: folders at depths 0 to 15 are opened and
// one at depth 16 is refused. This bounds both the recursion and the descriptors checkEntry holds
// open, one per level.
constexpr int deepestFolder = 16;

// "campaign" has to stay first, because clear() rotates the first name to the end to remove it
// last. A name added here is checked by unsafeEntry() and deleted by clear().
const char* const fixedFiles[] = {"campaign", "plan",        "chips",     "journal",
                                  ".lock",    "vectors.tst", "index.html"};
const char* const fixedFolders[] = {".partial", "vectors", "reports"};

// The default argument is evaluated at each call, so it picks up errno as it stands there. Where
// another system call comes in between, the caller saves errno first and passes it in.
std::string errnoText(int error = errno) {
    return std::strerror(error);
}

// What is wrong with an entry that should be a plain file or folder of ours, or empty.
std::string entryProblem(const struct stat& status) {
    switch (status.st_mode & S_IFMT) {
    case S_IFLNK:
        return "is a symbolic link";
    case S_IFIFO:
        return "is a FIFO";
    case S_IFCHR:
    case S_IFBLK:
        return "is a device";
    case S_IFSOCK:
        return "is a socket";
    case S_IFREG:
    case S_IFDIR:
        break;
    default:
        return "is no plain file or folder";
    }
    // Compared with the effective user, since that is who owns the files this process creates.
    if (status.st_uid != geteuid()) {
        return "belongs to another user (uid " + std::to_string(status.st_uid) + ")";
    }
    // Only regular files are held to one link: a folder normally has several, from its own "." and
    // the ".." of its subfolders. A second link to a file would let a write here change a file
    // that is also known elsewhere.
    if (S_ISREG(status.st_mode) && status.st_nlink > 1) {
        return "has other links (" + std::to_string(status.st_nlink) + ")";
    }
    return "";
}

std::string refusal(const std::string& shown, const std::string& problem) {
    return shown + " " + problem +
           "; kerbitsweep works only with its own plain files and folders "
           "in a campaign folder, and changed nothing";
}

// Why an open of `name` failed with `error`: what is there instead, or the system's word.
std::string openFailure(int folder, const std::string& name, const std::string& shown, int error,
                        const char* what = "cannot open ") {
    struct stat status {};
    if (fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
        if (const std::string problem = entryProblem(status); !problem.empty()) {
            return refusal(shown, problem);
        }
        if (error == ENOTDIR) {
            return refusal(shown, "is a file, where a folder belongs");
        }
    }
    return what + shown + ": " + errnoText(error);
}

// Applies to the top-level names only: checkEntry's recursive calls leave it at `either`, so
// inside a folder of ours files and folders may be mixed freely.
enum class Expected { file, folder, either };

// Checks `name` in `folder` and, for a folder, everything inside it.
std::string checkEntry(int folder, const std::string& name, const std::string& shown, int depth,
                       Expected expected = Expected::either) {
    struct stat status {};
    if (fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        // A missing entry is no problem, so a new campaign passes before anything has been
        // written.
        return errno == ENOENT ? "" : "cannot look at " + shown + ": " + errnoText();
    }
    if (const std::string problem = entryProblem(status); !problem.empty()) {
        return refusal(shown, problem);
    }
    if (expected == Expected::file && S_ISDIR(status.st_mode)) {
        return refusal(shown, "is a folder, where a file belongs");
    }
    if (expected == Expected::folder && !S_ISDIR(status.st_mode)) {
        return refusal(shown, "is a file, where a folder belongs");
    }
    if (!S_ISDIR(status.st_mode)) {
        return "";
    }
    if (depth >= deepestFolder) {
        return refusal(shown, "has folders nested too deep");
    }
    // O_NOFOLLOW is needed although the entry was just seen to be a folder: if it is swapped for a
    // link between the two calls, the open fails instead of leading elsewhere.
    FolderFd inner(openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!inner.valid()) {
        return "cannot open " + shown + ": " + errnoText();
    }
    for (const std::string& entry : entriesOf(inner.get())) {
        // Stops at the first problem. entriesOf sorts the names, so the same tree reports the same
        // entry each time.
        if (std::string problem = checkEntry(inner.get(), entry, shown + "/" + entry, depth + 1);
            !problem.empty()) {
            return problem;
        }
    }
    return "";
}

// Removes `name` depth first, since a folder must be empty before AT_REMOVEDIR can take it. A link
// is not S_ISDIR under AT_SYMLINK_NOFOLLOW, so the link itself is unlinked and its target is left
// alone. An entry already gone counts as success, which lets a removal that was cut short be run
// again. On failure the entries removed so far stay removed.
bool removeTree(int folder, const std::string& name, std::string& error, const std::string& shown) {
    struct stat status {};
    if (fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) {
            return true;
        }
        error = "cannot look at " + shown + ": " + errnoText();
        return false;
    }
    if (S_ISDIR(status.st_mode)) {
        FolderFd inner(
            openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!inner.valid()) {
            error = "cannot open " + shown + ": " + errnoText();
            return false;
        }
        for (const std::string& entry : entriesOf(inner.get())) {
            if (!removeTree(inner.get(), entry, error, shown + "/" + entry)) {
                return false;
            }
        }
    }
    if (unlinkat(folder, name.c_str(), S_ISDIR(status.st_mode) ? AT_REMOVEDIR : 0) != 0 &&
        errno != ENOENT) {
        error = "cannot remove " + shown + ": " + errnoText();
        return false;
    }
    return true;
}

} // namespace

FolderFd& FolderFd::operator=(FolderFd&& other) noexcept {
    // Without this test a self-assignment would close the descriptor and then keep its dead
    // number.
    if (this != &other) {
        if (descriptor >= 0) {
            close(descriptor);
        }
        descriptor = other.release();
    }
    return *this;
}

FolderFd::~FolderFd() {
    if (descriptor >= 0) {
        close(descriptor);
    }
}

// Gives up ownership: the destructor then sees -1 and closes nothing, so the caller must close the
// result.
int FolderFd::release() {
    const int fd = descriptor;
    descriptor = -1;
    return fd;
}

std::vector<std::string> entriesOf(int folder) {
    std::vector<std::string> names;
    // Opening "." gives a separate read position, so each call lists from the start; dup would
    // share the position with `folder`. fdopendir takes over `copy` and closedir closes it, while
    // the caller's descriptor stays open.
    const int copy = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = copy >= 0 ? fdopendir(copy) : nullptr;
    if (dir == nullptr) {
        if (copy >= 0) {
            close(copy);
        }
        return names;
    }
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    closedir(dir);
    // readdir gives no useful order; sorting makes checks, removals and messages repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

bool readWholeFd(int fd, std::size_t limit, std::string& text, std::string& error,
                 const std::string& name) {
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        error = "cannot read " + name + ": " + errnoText();
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        error = name + (S_ISDIR(status.st_mode) ? " is a folder" : " is no plain file") +
                "; only a plain file is read";
        return false;
    }
    // Refuses an oversized file before reading any of it and leaves `text` untouched. A file of
    // exactly `limit` bytes is accepted. The message rounds down to whole MiB, so a limit of 1
    // byte reads "0 MiB".
    if (std::size_t(status.st_size) > limit) {
        error = name + " is larger than the " + std::to_string(limit >> 20) + " MiB read";
        return false;
    }
    text.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            error = "cannot read " + name + ": " + errnoText();
            return false;
        }
        if (n == 0) {
            return true;
        }
        // Checked again for each chunk because the file may grow after fstat. On this failure, or
        // a read error, `text` holds the part read so far and must not be used.
        if (text.size() + std::size_t(n) > limit) {
            error = name + " is larger than the " + std::to_string(limit >> 20) + " MiB read";
            return false;
        }
        text.append(buffer, std::size_t(n));
    }
}

// A link fails in openat and openFailure names it. A FIFO opens at once and is turned away by the
// regular-file test in readWholeFd.
bool readFileAt(int folder, const std::string& name, std::size_t limit, std::string& text,
                std::string& error, const std::string& shown) {
    // Non-blocking: a FIFO put in a file's place is refused instead of waited on.
    const int fd =
        openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = openFailure(folder, name, shown, errno, "cannot read ");
        return false;
    }
    const bool read = readWholeFd(fd, limit, text, error, shown);
    close(fd);
    return read;
}

std::optional<CampaignFolder> CampaignFolder::open(const std::string& path, bool create,
                                                   std::string& error) {
    const std::string root = absolutePath(path);
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::open(root.c_str(), flags);
    if (fd < 0 && errno == ENOENT && create) {
        // EEXIST is accepted because another process may have made the folder since the first
        // open; the second open below then decides whether it is usable.
        if (mkdir(root.c_str(), 0777) != 0 && errno != EEXIST) {
            error = "cannot create " + root + ": " + errnoText();
            return std::nullopt;
        }
        fd = ::open(root.c_str(), flags);
        // The new folder's entry lives in its parent, so the parent is flushed or a crash could
        // lose the whole campaign. For "/data/run" this is "/data"; for "/run" rfind gives 0 and
        // the max keeps one character, "/".
        const std::string parent = root.substr(0, std::max<std::size_t>(root.rfind('/'), 1));
        FolderFd above(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (above.valid() && !syncFolder(above.get())) {
            error = "cannot flush " + parent + " to disk: " + errnoText();
            if (fd >= 0) {
                close(fd);
            }
            return std::nullopt;
        }
    }
    if (fd < 0) {
        // Saved before lstat can change it. Opening a link with these flags may give ELOOP or
        // ENOTDIR, so lstat, not the error code, decides whether the message says link or plain
        // non-folder.
        const int reason = errno;
        struct stat status {};
        const bool link = lstat(root.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
        error = reason == ELOOP || reason == ENOTDIR
                    ? root + " is neither a campaign folder nor empty (" +
                          (link ? "a symbolic link" : "not a folder") + ")"
                    : "cannot open " + root + ": " + errnoText(reason);
        return std::nullopt;
    }
    // From here the descriptor has an owner, so the return below closes it.
    FolderFd folder(fd);
    struct stat status {};
    if (fstat(fd, &status) != 0 || status.st_uid != geteuid()) {
        error =
            refusal(root, "belongs to another user (uid " + std::to_string(status.st_uid) + ")");
        return std::nullopt;
    }
    return CampaignFolder(root, std::move(folder));
}

// The lock is set aside first, so a folder holding only .lock is empty. A "campaign" entry then
// decides at once, whatever else is there. Otherwise one unknown name, such as notes.txt, makes
// the folder foreign even under the lock.
FolderState CampaignFolder::state() const {
    std::vector<std::string> entries = entriesOf(fd());
    const bool locked = std::erase(entries, std::string(".lock")) > 0;
    if (entries.empty()) {
        return FolderState::empty;
    }
    struct stat status {};
    if (fstatat(fd(), "campaign", &status, AT_SYMLINK_NOFOLLOW) == 0) {
        return FolderState::campaign;
    }
    // A sweep that was killed while it started a campaign left our lock, some of the files it
    // writes before the campaign file, which comes last, and perhaps the temporary of the one it
    // was writing: that start is made again. Without our lock the same names may be a user's
    // own files, and the folder is not ours to touch.
    const bool startedFilesOnly = std::ranges::all_of(entries, [](const std::string& entry) {
        static const char* const started[] = {"vectors.tst", "plan", "chips", "journal",
                                              "campaign"};
        return entry == ".partial" || entry == "vectors" ||
               std::ranges::any_of(started, [&](const char* name) {
                   return entry == name || isTemporaryOf(entry, name);
               });
    });
    return locked && startedFilesOnly ? FolderState::empty : FolderState::foreign;
}

std::string CampaignFolder::unsafeEntry(const std::vector<std::string>& chips,
                                        const std::vector<std::string>& jobFiles) const {
    std::vector<std::pair<std::string, Expected>> ours;
    for (const char* name : fixedFiles) {
        ours.emplace_back(name, Expected::file);
    }
    for (const char* name : fixedFolders) {
        ours.emplace_back(name, Expected::folder);
    }
    for (const std::string& name : chips) {
        ours.emplace_back(name, Expected::folder);
    }
    for (const std::string& name : jobFiles) {
        ours.emplace_back(name, Expected::file);
    }
    // Looks only at the names collected above; an unrelated file in the folder is ignored. The
    // order is fixed files, fixed folders, chips, then job files, and the first problem is
    // returned.
    for (const auto& [name, expected] : ours) {
        if (std::string problem = checkEntry(fd(), name, shown(name), 0, expected);
            !problem.empty()) {
            return problem;
        }
    }
    return "";
}

bool CampaignFolder::readFile(const std::string& name, std::size_t limit, std::string& text,
                              std::string& error) const {
    return readFileAt(fd(), name, limit, text, error, shown(name));
}

bool CampaignFolder::writeFile(const std::string& name, const std::string& text,
                               std::string& error) const {
    std::string reason;
    if (!writeFileAtomicallyAt(fd(), name, text, &reason)) {
        error = reason + " (in " + root + ")";
        return false;
    }
    return true;
}

// A dangling link counts as existing, because the link itself is looked at. Any failure of the
// call, not just a missing entry, gives false.
bool CampaignFolder::exists(const std::string& name) const {
    struct stat status {};
    return fstatat(fd(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

FolderFd CampaignFolder::subfolder(const std::string& relative, std::string& error) const {
    FolderFd current(openat(fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::string done;
    std::size_t start = 0;
    // For ".partial/kerbit3" the first pass takes characters 0 to 7 and sets start to 9; the
    // second finds no slash, takes the rest and sets start to 17, past the size of 16, which ends
    // the loop. An empty path returns a fresh descriptor of the folder itself.
    while (current.valid() && start < relative.size()) {
        const std::size_t slash = std::min(relative.find('/', start), relative.size());
        const std::string part = relative.substr(start, slash - start);
        done += (done.empty() ? "" : "/") + part;
        // Creating first and accepting EEXIST avoids a gap between a test and the mkdir. EEXIST
        // also comes back for a file or link of that name, which the openat below refuses.
        const bool made = mkdirat(current.get(), part.c_str(), 0777) == 0;
        if (!made && errno != EEXIST) {
            error = "cannot create " + shown(done) + ": " + errnoText();
            return FolderFd();
        }
        FolderFd next(
            openat(current.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.valid()) {
            error = openFailure(current.get(), part, shown(done), errno);
            return FolderFd();
        }
        // Only a folder made just now needs its parent flushed; `current` is still that parent
        // here.
        if (made && !syncFolder(current.get())) {
            error = "cannot flush " + shown(done) + " to disk: " + errnoText();
            return FolderFd();
        }
        current = std::move(next);
        start = slash + 1;
    }
    return current;
}

FolderFd CampaignFolder::existingSubfolder(const std::string& relative) const {
    FolderFd current(openat(fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::size_t start = 0;
    while (current.valid() && start < relative.size()) {
        const std::size_t slash = std::min(relative.find('/', start), relative.size());
        const std::string part = relative.substr(start, slash - start);
        // The openat runs before the assignment closes the old `current`, so the parent is open
        // while its child is looked up. A missing part or a link makes `current` invalid and ends
        // the loop, with no reason given.
        current = FolderFd(
            openat(current.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        start = slash + 1;
    }
    return current;
}

bool CampaignFolder::clear(const std::vector<std::string>& chips,
                           const std::vector<std::string>& jobFiles, std::string& error) const {
    std::vector<std::string> names;
    for (const char* name : fixedFiles) {
        // The lock stays, so that a start killed after this point is still recognised by state()
        // as one to make again.
        if (std::string(name) != ".lock") {
            names.push_back(name);
        }
    }
    names.insert(names.end(), std::begin(fixedFolders), std::end(fixedFolders));
    names.insert(names.end(), chips.begin(), chips.end());
    names.insert(names.end(), jobFiles.begin(), jobFiles.end());
    // The campaign file last: until it goes, the folder is still known as a campaign folder.
    std::rotate(names.begin(), names.begin() + 1, names.end());
    for (const std::string& name : names) {
        // A failure returns before the campaign file's turn unless that file is the one that
        // failed, so state() still answers `campaign` and the clearing can be repeated.
        if (!removeTree(fd(), name, error, shown(name))) {
            return false;
        }
    }
    if (!syncFolder(fd())) {
        error = "cannot flush " + root + " to disk: " + errnoText();
        return false;
    }
    return true;
}

std::string within(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : name.empty() ? folder : folder + "/" + name;
}

std::string absolutePath(const std::string& path) {
    std::string result = path;
    // A trailing slash would make the system follow a link despite O_NOFOLLOW, so "run/" becomes
    // "run" before it is opened. The size test keeps "/" itself. If getcwd fails, the path stays
    // relative.
    while (result.size() > 1 && result.back() == '/') {
        result.pop_back();
    }
    if (!result.empty() && result[0] != '/') {
        char here[PATH_MAX];
        if (getcwd(here, sizeof here) != nullptr) {
            result = std::string(here) + "/" + result;
        }
    }
    return result;
}

int openOwnFile(int folder, const std::string& name, bool truncate, bool append, std::string& error,
                const std::string& shown) {
    // O_TRUNC is left out on purpose: the file is emptied only after the checks below, so a
    // refused file keeps its contents. With O_NONBLOCK, a FIFO without a reader fails here at once
    // instead of blocking.
    const int fd = openat(folder, name.c_str(),
                          O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC |
                              (append ? O_APPEND : 0),
                          0666);
    if (fd < 0) {
        error = openFailure(folder, name, shown, errno);
        return -1;
    }
    struct stat status {};
    // Examines the opened descriptor rather than the name, so the file checked is the file that
    // will be written. entryProblem lets folders pass, hence the extra regular-file test.
    std::string problem = fstat(fd, &status) != 0 ? "cannot be looked at" : entryProblem(status);
    if (problem.empty() && !S_ISREG(status.st_mode)) {
        problem = "is no plain file";
    }
    if (!problem.empty()) {
        close(fd);
        error = refusal(shown, problem);
        return -1;
    }
    // Writes to a plain file wait as they always do.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (truncate && ftruncate(fd, 0) != 0) {
        error = "cannot empty " + shown + ": " + errnoText();
        close(fd);
        return -1;
    }
    return fd;
}

bool removeTemporaries(int folder, std::string& error, const std::string& shown) {
    for (const std::string& name : entriesOf(folder)) {
        struct stat status {};
        // Matches a hidden name of six or more characters ending in ".tmp": ".a.tmp" qualifies, a
        // bare ".tmp" does not. The type is looked up last, only for matching names, and a link or
        // folder with such a name is left in place.
        const bool temporary = name.size() > 5 && name[0] == '.' &&
                               name.compare(name.size() - 4, 4, ".tmp") == 0 &&
                               fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                               S_ISREG(status.st_mode);
        if (temporary && unlinkat(folder, name.c_str(), 0) != 0 && errno != ENOENT) {
            error = "cannot remove " + shown + "/" + name + ": " + errnoText();
            return false;
        }
    }
    return true;
}

bool moveFile(int from, const std::string& name, int to, const std::string& newName,
              std::string& error, const std::string& shown) {
    // Replaces an existing `newName` in one step, so a reader sees the old file or the new one.
    // Both folders must be on the same filesystem, or renameat fails. If a flush below fails,
    // false is returned although the file has already moved.
    if (renameat(from, name.c_str(), to, newName.c_str()) != 0) {
        error = "cannot move " + shown + " into place: " + errnoText();
        return false;
    }
    // The new entry first: once it is on disk the result is kept, whatever happens next.
    if (!syncFolder(to) || (from != to && !syncFolder(from))) {
        error = "cannot flush the folder of " + shown + " to disk: " + errnoText();
        return false;
    }
    return true;
}
