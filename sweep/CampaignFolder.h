// The campaign folder, opened once and used only relative to its descriptor: no link inside
// it is ever followed, and a link, FIFO or device where a file or folder of ours should be is
// a refusal that names it and changes nothing.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// An open descriptor, closed with the object.
class FolderFd {
  public:
    FolderFd() = default;
    explicit FolderFd(int fd) : descriptor(fd) {}
    FolderFd(FolderFd&& other) noexcept : descriptor(other.release()) {}
    FolderFd& operator=(FolderFd&& other) noexcept;
    FolderFd(const FolderFd&) = delete;
    FolderFd& operator=(const FolderFd&) = delete;
    ~FolderFd();

    int get() const { return descriptor; }
    bool valid() const { return descriptor >= 0; }
    int release();

  private:
    int descriptor = -1;
};

// What the folder holds when a sweep starts on it.
enum class FolderState {
    empty,    // nothing, or our lock with what a start killed before its campaign file left
    campaign, // a campaign folder: its "campaign" file is there
    foreign,  // anything else
};

// The whole text of an open regular file: refused when it is no regular file, longer than
// `limit`, or cannot be read whole.
bool readWholeFd(int fd, std::size_t limit, std::string& text, std::string& error,
                 const std::string& name);

// Opens `name` inside `folder` for reading without following a link or waiting on a FIFO, and
// reads it whole (readWholeFd). `shown` names it in messages.
bool readFileAt(int folder, const std::string& name, std::size_t limit, std::string& text,
                std::string& error, const std::string& shown);

class CampaignFolder {
  public:
    // Opens DIR, making it first when it is missing and `create` is set (its parent must
    // exist). DIR itself must be a folder, not a link to one.
    static std::optional<CampaignFolder> open(const std::string& path, bool create,
                                              std::string& error);

    const std::string& path() const { return root; }
    int fd() const { return folder.get(); }
    // DIR/name, for messages.
    std::string shown(const std::string& name) const { return root + "/" + name; }

    FolderState state() const;

    // The first entry of ours that is not what it should be, in words, or empty. Ours: the
    // fixed names (campaign, plan, chips, journal, .lock, vectors.tst, index.html, .partial/,
    // vectors/, reports/), the chip folders `chips`, and the job files `jobFiles`; inside a
    // folder of ours, everything. Files must be plain files with one link, folders real
    // folders, both owned by the user running the sweep.
    std::string unsafeEntry(const std::vector<std::string>& chips,
                            const std::vector<std::string>& jobFiles) const;

    bool readFile(const std::string& name, std::size_t limit, std::string& text,
                  std::string& error) const;
    bool writeFile(const std::string& name, const std::string& text, std::string& error) const;
    bool exists(const std::string& name) const;

    // A folder of ours inside DIR ("vectors", ".partial/kerbit3"), made when missing; every
    // step opened without following links.
    FolderFd subfolder(const std::string& relative, std::string& error) const;
    // Opens an existing folder of ours; invalid when it is missing.
    FolderFd existingSubfolder(const std::string& relative) const;

    // Removes what the campaign wrote (for --restart): the fixed files but the lock, the chip
    // folders, the job files and the folders of ours, never following a link.
    bool clear(const std::vector<std::string>& chips, const std::vector<std::string>& jobFiles,
               std::string& error) const;

  private:
    CampaignFolder(std::string root, FolderFd folder)
        : root(std::move(root)), folder(std::move(folder)) {}
    std::string root;
    FolderFd folder;
};

// "folder/name", either part left out when it is empty: a chip's place in pool mode is "".
std::string within(const std::string& folder, const std::string& name);

// The folder's name with a trailing slash dropped, made absolute.
std::string absolutePath(const std::string& path);

// Opens an existing file of ours for writing in place (a job's console text, the journal):
// never a link, a FIFO or a device, never a file with other links; made when missing.
// `truncate` empties it. -1, with `error`, on refusal.
int openOwnFile(int folder, const std::string& name, bool truncate, bool append, std::string& error,
                const std::string& shown);

// Removes the hidden temporary files (".NAME.XXXXXXXXXXXX.tmp") that an interrupted
// write-back leaves in a folder; nothing else.
bool removeTemporaries(int folder, std::string& error, const std::string& shown);

// Moves `name` from one open folder to another (renameat), then flushes both folders.
bool moveFile(int from, const std::string& name, int to, const std::string& newName,
              std::string& error, const std::string& shown);

// The names in an open folder, "." and ".." left out.
std::vector<std::string> entriesOf(int folder);
