// The journal of a campaign folder: one line per finished job, appended and flushed to disk
// only once the job's result file is in place.
//   per chip:  done NAME JOB SECONDS
//   pool:      done JOB SECONDS BOARDNAME
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

struct JournalEntry {
    double seconds = 0; // the job's wall time
    std::string board;  // pool mode: the chip (board) that ran it
};

// Keyed by (chip, job); the chip is empty in pool mode.
using JournalKey = std::pair<std::string, std::string>;
using JournalEntries = std::map<JournalKey, JournalEntry>;

struct ParsedJournal {
    JournalEntries entries;
    // Bytes of the text up to the end of its last whole line: a last line without its line
    // end (a write cut short) is not counted, and is cut off before the next line is added.
    std::size_t wholeLength = 0;
};

// None, with `error` naming the line, when a whole line is not a journal line of this mode.
std::optional<ParsedJournal> parseJournal(std::string_view text, bool pool, std::string& error);

std::string journalLine(const std::string& chip, const std::string& job, double seconds);
std::string poolJournalLine(const std::string& job, double seconds, const std::string& board);

// Appends to an open journal. Each line is written whole and flushed to disk.
class JournalWriter {
  public:
    JournalWriter() = default;
    explicit JournalWriter(int fd) : fd(fd) {}
    JournalWriter(const JournalWriter&) = delete;
    JournalWriter& operator=(const JournalWriter&) = delete;
    ~JournalWriter();

    // False, with `error`, when the line did not reach the disk. After a failure nothing more
    // is appended: a line cut short must stay the last, for the next run to cut it off.
    bool append(const std::string& line, std::string& error);

  private:
    int fd = -1;
    std::string failure;
};
