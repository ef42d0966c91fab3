// A report's files put in place as a whole: all of them, or none and the earlier report as it
// was.
//
// Every file is written into a fresh folder beside the output folder and flushed to disk. A
// new output folder is that folder renamed. An existing one that holds nothing but a report's
// files is swapped with it in one step (renameat2 with RENAME_EXCHANGE) and the old report then
// removed; where the file system cannot swap, or the folder holds files of its user, the new
// files are renamed into it one by one with the page last, so that the page's presence says
// the rest is there, and the user's files stay.
#pragma once

#include <string>
#include <vector>

class OutputSet {
  public:
    explicit OutputSet(std::string folder);

    // A file of the set, at a path relative to the folder ("c11/report.html"). The page (a
    // file named report.html or index.html) goes in after everything else in its folder.
    void add(const std::string& relativePath, std::string content);

    // Files of an earlier report that this one no longer writes, relative to the folder: they
    // are removed as part of the move.
    void removeOnCommit(const std::string& relativePath);

    // Checks what can be checked before anything is written: the folder is not a file, no
    // file of the set would replace a folder or the other way round. Throws ReportError.
    void check() const;

    // Writes and moves; throws ReportError naming the file and the system's reason, leaving
    // the earlier report as it was and no temporary folder behind. Makes missing parents.
    void commit();

    const std::string& folder() const { return folder_; }

  private:
    struct Entry {
        std::string path;
        std::string content;
    };
    std::string folder_;
    std::vector<Entry> entries_;
    std::vector<std::string> stale_;
};

// The files among `candidates` (relative paths) that exist in `folder` as regular files.
std::vector<std::string> existingFiles(const std::string& folder,
                                       const std::vector<std::string>& candidates);

// Refuses (ReportError) an output folder that is, or holds, the folder of an input file: the
// move would replace or remove it.
void refuseOutputHoldingInputs(const std::string& folder, const std::vector<std::string>& inputs);

// Makes `folder` and its missing parents. Throws ReportError.
void makeFolders(const std::string& folder);
