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

#include "TextOut.h"

#include <functional>
#include <string>
#include <vector>

class OutputSet {
  public:
    explicit OutputSet(std::string folder);
    // Without commit, the files written so far go, and the folder stays as it was.
    ~OutputSet();
    OutputSet(const OutputSet&) = delete;
    OutputSet& operator=(const OutputSet&) = delete;

    // A file of the set, at a path relative to the folder ("c11/report.html"), written at
    // once into the temporary folder. The page (a file named report.html or index.html) goes
    // in after everything else in its folder. Throws ReportError.
    void add(const std::string& relativePath, const std::string& content);
    // The same for a file that `produce` writes piece by piece, never whole in memory.
    void add(const std::string& relativePath, const std::function<void(TextOut&)>& produce);

    // Files of an earlier report that this one no longer writes, relative to the folder: they
    // are removed as part of the move.
    void removeOnCommit(const std::string& relativePath);

    // Checks what can be checked before anything is written: the folder is not a file, no
    // file of the set would replace a folder or the other way round. Throws ReportError.
    void check() const;

    // Moves the set into place; throws ReportError naming the file and the system's reason,
    // leaving the earlier report as it was and no temporary folder behind.
    void commit();

    const std::string& folder() const { return folder_; }

  private:
    // The temporary folder beside the output, made (with missing parents) at the first file.
    const std::string& temporary();
    std::string folder_;
    std::string temporary_;
    std::vector<std::string> entries_;
    std::vector<std::string> folders_;
    std::vector<std::string> stale_;
};

// The files among `candidates` (relative paths) that exist in `folder` as regular files.
std::vector<std::string> existingFiles(const std::string& folder,
                                       const std::vector<std::string>& candidates);

// Refuses (ReportError) an output folder that is, or holds, the folder of an input file: the
// move would replace or remove it.
void refuseOutputHoldingInputs(const std::string& folder, const std::vector<std::string>& inputs);

// For a termination signal's handler: removes the temporary folders of every output set not
// yet put in place (unlink and rmdir only).
void cleanUpOutputOnSignal();

// Makes `folder` and its missing parents. Throws ReportError.
void makeFolders(const std::string& folder);
