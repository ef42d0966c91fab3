#include "Journal.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

std::map<std::string, JournalEntry> parseJournal(const std::string& text) {
    std::map<std::string, JournalEntry> done;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        std::istringstream line(text.substr(start, end - start));
        std::string word, job;
        double seconds = 0;
        if (line >> word >> job >> seconds && word == "done") {
            done[job] = {seconds};
        }
    }
    return done;
}

std::string journalLine(const std::string& job, double seconds) {
    char text[64];
    std::snprintf(text, sizeof text, " %.3f\n", seconds);
    return "done " + job + text;
}

std::map<std::string, JournalEntry> Journal::read() const {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return parseJournal(text.str());
}

bool Journal::record(const std::string& job, double seconds, std::string& error) const {
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    const std::string line = journalLine(job, seconds);
    const bool written = write(fd, line.data(), line.size()) == ssize_t(line.size());
    const int writeError = errno;
    const bool synced = written && fsync(fd) == 0;
    const int syncError = errno;
    close(fd);
    if (!synced) {
        error = "cannot write " + path + ": " + std::strerror(written ? syncError : writeError);
        return false;
    }
    return true;
}
