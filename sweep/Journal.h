// The journal of a campaign folder: one line per finished job, appended and flushed to disk
// only once the job's result file is in place.
#pragma once

#include <map>
#include <string>

struct JournalEntry {
    double seconds = 0; // the job's wall time
};

// The finished jobs a journal text records. A last line without its newline (a write cut
// short) is not counted.
std::map<std::string, JournalEntry> parseJournal(const std::string& text);

// The line that records a finished job.
std::string journalLine(const std::string& job, double seconds);

class Journal {
  public:
    explicit Journal(std::string path) : path(std::move(path)) {}

    std::map<std::string, JournalEntry> read() const;
    // Appends the job's line and waits until it is on disk. False when that failed.
    bool record(const std::string& job, double seconds, std::string& error) const;

  private:
    std::string path;
};
