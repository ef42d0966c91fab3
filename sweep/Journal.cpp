/*
 * Reads and writes the lines that record finished jobs. Parsing splits each whole line into four
 * words, checks them for the mode in use and stops at the first bad line, while an unfinished last
 * line is left out of the length returned. The writer keeps its first failure and answers every
 * later append with it, so nothing follows a line that may be cut short.
 */
#include "Journal.h"

#include "AtomicWrite.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

std::vector<std::string_view> wordsOf(std::string_view line) {
    std::vector<std::string_view> words;
    while (!line.empty()) {
        const std::size_t start = line.find_first_not_of(' ');
        if (start == std::string_view::npos) {
            break;
        }
        line.remove_prefix(start);
        // min() turns npos into the line's length, so the last word needs no blank after it.
        const std::size_t end = std::min(line.find(' '), line.size());
        words.push_back(line.substr(0, end));
        line.remove_prefix(end);
    }
    return words;
}

std::optional<double> secondsOf(std::string_view word) {
    double value = 0;
    const auto [end, problem] = std::from_chars(word.data(), word.data() + word.size(), value);
    // The number must fill the whole word: "1.5s" is refused, as are a negative time, an infinity
    // and a NaN, which from_chars itself would accept.
    if (problem != std::errc() || end != word.data() + word.size() || !std::isfinite(value) ||
        value < 0) {
        return std::nullopt;
    }
    return value;
}

std::string secondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

} // namespace

std::optional<ParsedJournal> parseJournal(std::string_view text, bool pool, std::string& error) {
    ParsedJournal journal;
    int number = 0;
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string_view::npos;
         start = end + 1) {
        ++number;
        const std::vector<std::string_view> words = wordsOf(text.substr(start, end - start));
        // end + 1 takes in the newline, so this is the offset at which the next line belongs.
        journal.wholeLength = end + 1;
        // The seconds are the third word in pool mode and the fourth per chip. A blank line has no
        // words and is refused like any other malformed line.
        const std::optional<double> seconds =
            words.size() == 4 ? secondsOf(words[pool ? 2 : 3]) : std::nullopt;
        if (!seconds || words[0] != "done") {
            error = "line " + std::to_string(number) + " is not \"" +
                    (pool ? "done JOB SECONDS BOARD" : "done CHIP JOB SECONDS") + "\"";
            return std::nullopt;
        }
        // When a key repeats, the later line replaces the earlier entry.
        if (pool) {
            journal.entries[{"", std::string(words[1])}] = {*seconds, std::string(words[3])};
        } else {
            journal.entries[{std::string(words[1]), std::string(words[2])}] = {*seconds, ""};
        }
    }
    return journal;
}

std::string journalLine(const std::string& chip, const std::string& job, double seconds) {
    return "done " + chip + " " + job + " " + secondsText(seconds) + "\n";
}

std::string poolJournalLine(const std::string& job, double seconds, const std::string& board) {
    return "done " + job + " " + secondsText(seconds) + " " + board + "\n";
}

JournalWriter::~JournalWriter() {
    if (fd >= 0) {
        // The writer owns the descriptor it was given.
        close(fd);
    }
}

bool JournalWriter::append(const std::string& line, std::string& error) {
    // Once failure is set, all three branches are skipped, so there is neither a write nor a
    // flush, and the first message is returned again.
    if (failure.empty() && !writeAll(fd, line)) {
        failure = std::string("cannot write the journal: ") + std::strerror(errno);
    } else if (failure.empty() && fsync(fd) != 0) {
        failure = std::string("cannot flush the journal to disk: ") + std::strerror(errno);
    } else if (failure.empty()) {
        return true;
    }
    error = failure;
    return false;
}
