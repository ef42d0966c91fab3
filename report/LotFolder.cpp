#include "LotFolder.h"

#include "Catalogue.h"
#include "ReportError.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char chipsHeading[] = "# kerbitsweep chips 1";

std::string quoted(const std::string& path) {
    return "'" + path + "'";
}

// An open descriptor, closed with its owner.
struct Descriptor {
    int fd = -1;
    explicit Descriptor(int fd) : fd(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd >= 0)
            close(fd);
    }
};

// A folder inside `parent` (or the path itself with parent AT_FDCWD), never through a link.
int openFolderAt(int parent, const std::string& name, const std::string& shown) {
    const int fd = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        throw ReportError("cannot open the folder " + quoted(shown) + ": " +
                          (errno == ENOTDIR || errno == ELOOP ? "not a folder (or a link)"
                                                              : std::strerror(errno)));
    return fd;
}

// The file `name` in the folder, whole; false when it does not exist. A link, a FIFO or a
// device in its place, or a read that fails, is a refusal.
bool readFileAt(int folder, const std::string& name, const std::string& shown, std::string& text) {
    const int fd = openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return false;
        throw ReportError("cannot read " + quoted(shown) + ": " + std::strerror(errno));
    }
    Descriptor file(fd);
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        throw ReportError(quoted(shown) + " is not a regular file");
    text.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw ReportError("cannot read " + quoted(shown) + ": " + std::strerror(errno));
        if (n == 0)
            return true;
        text.append(buffer, std::size_t(n));
    }
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

// Whole lines: a last line without its line end (a write cut short) is left out.
std::vector<std::string> wholeLines(const std::string& text) {
    std::vector<std::string> lines = split(text, '\n');
    lines.pop_back();
    return lines;
}

bool digitsOnly(const std::string& text) {
    return !text.empty() && text.size() <= 20 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "task-12": 12; -1 for any other name.
long taskNumber(const char* name) {
    const std::string text = name;
    if (!text.starts_with("task-") || !digitsOnly(text.substr(5)) || text.size() > 14)
        return -1;
    return std::stol(text.substr(5));
}

std::vector<std::pair<long, std::string>> taskFolders(int lot, const std::string& path) {
    const int fd = dup(lot);
    DIR* folder = fd < 0 ? nullptr : fdopendir(fd);
    if (!folder) {
        if (fd >= 0)
            close(fd);
        throw ReportError("cannot list " + quoted(path) + ": " + std::strerror(errno));
    }
    std::vector<std::pair<long, std::string>> tasks;
    while (const dirent* entry = readdir(folder))
        if (long number = taskNumber(entry->d_name); number >= 0)
            tasks.emplace_back(number, entry->d_name);
    closedir(folder);
    std::sort(tasks.begin(), tasks.end());
    return tasks;
}

struct ChipLine {
    LotChip chip;
    LotIdentity identity;
};

ChipLine parseChipLine(const std::string& line, const std::string& shown) {
    const std::vector<std::string> words = split(line, ' ');
    if (words.size() < 2 || words[0].empty())
        throw ReportError(quoted(shown) + ": a chip line without its name and path: '" + line +
                          "'");
    ChipLine parsed;
    parsed.chip.name = words[0];
    if (words[0] == "." || words[0] == ".." || words[0].find('/') != std::string::npos)
        throw ReportError(quoted(shown) + ": the chip name '" + words[0] + "' is not a name");
    // The board's node from its path, /dev/kerbitN, for the analog trace's lines.
    const std::string path = percentDecoded(words[1]);
    const std::size_t digits = path.find_last_not_of("0123456789");
    if (path.starts_with("/dev/kerbit") && digits == 10 && digitsOnly(path.substr(11)) &&
        path.size() <= 14)
        parsed.chip.node = std::stoi(path.substr(11));
    bool numbered = false;
    for (std::size_t k = 2; k < words.size(); ++k) {
        const std::size_t equals = words[k].find('=');
        const std::string key = words[k].substr(0, equals);
        const std::string value = equals == std::string::npos ? "" : words[k].substr(equals + 1);
        if (key == "chip") {
            if (!digitsOnly(value) || value.size() > 20 ||
                (value.size() == 20 && value > "18446744073709551615"))
                throw ReportError(quoted(shown) + ": chip '" + words[0] + "' has no number: '" +
                                  words[k] + "'");
            parsed.chip.number = std::stoull(value);
            numbered = true;
        } else if (key == "seed") {
            parsed.identity.seed = value;
        } else if (key == "model") {
            parsed.identity.model = value;
        } else if (key == "variation") {
            parsed.identity.variation = value;
        } else if (key.starts_with("param.")) {
            parsed.identity.parameters.emplace_back(key.substr(6), value);
        }
    }
    if (!numbered || parsed.identity.seed.empty())
        throw ReportError(quoted(shown) + ": chip '" + words[0] +
                          "' is not a chip of a lot (no seed= and chip= of kerbitsim)");
    return parsed;
}

std::string identityText(const LotIdentity& identity) {
    std::string text = "seed " + identity.seed + ", model " + percentDecoded(identity.model) +
                       ", variation " + percentDecoded(identity.variation);
    for (const auto& [name, value] : identity.parameters)
        text += ", " + percentDecoded(name) + "=" + percentDecoded(value);
    return text;
}

LotTask readTask(int lot, const std::string& lotPath, const std::string& name,
                 std::optional<LotIdentity>& identity, std::string& identityTask) {
    LotTask task;
    task.name = name;
    task.path = lotPath + "/" + name;
    Descriptor folder(openFolderAt(lot, name, task.path));
    std::string planText, chipsText, journalText;
    const bool planned = readFileAt(folder.fd, "plan", task.path + "/plan", planText);
    const bool listed = readFileAt(folder.fd, "chips", task.path + "/chips", chipsText);
    if (!planned || !listed)
        return task; // not started yet, or stopped before it wrote its chips
    readFileAt(folder.fd, "journal", task.path + "/journal", journalText);

    std::map<std::string, std::size_t> jobIndex;
    for (const std::string& line : wholeLines(planText)) {
        LotJob job;
        if (!parseLotJob(line, job))
            throw ReportError(quoted(task.path + "/plan") + ": '" + line + "' is not a job");
        if (jobIndex.emplace(job.name, task.plan.size()).second)
            task.plan.push_back(job);
    }
    const std::vector<std::string> chipLines = wholeLines(chipsText);
    if (chipLines.empty() || chipLines[0] != chipsHeading)
        throw ReportError(quoted(task.path + "/chips") + " is not a chips file of kerbitsweep");
    std::map<std::string, std::size_t> chipIndex;
    for (std::size_t k = 1; k < chipLines.size(); ++k) {
        ChipLine parsed = parseChipLine(chipLines[k], task.path + "/chips");
        if (!identity) {
            identity = parsed.identity;
            identityTask = task.path;
        } else if (!(parsed.identity == *identity)) {
            const bool seed = parsed.identity.seed != identity->seed;
            throw ReportError(quoted(task.path) + " is a task of another lot" +
                              (seed ? " seed" : "") + ": its chip '" + parsed.chip.name +
                              "' is of " + identityText(parsed.identity) + ", " +
                              quoted(identityTask) + " of " + identityText(*identity));
        }
        if (!chipIndex.emplace(parsed.chip.name, task.chips.size()).second)
            throw ReportError(quoted(task.path + "/chips") + " names the chip '" +
                              parsed.chip.name + "' twice");
        task.chips.push_back(parsed.chip);
    }
    std::vector<std::set<std::size_t>> done(task.chips.size());
    for (const std::string& line : wholeLines(journalText)) {
        const std::vector<std::string> words = split(line, ' ');
        if (words.size() < 3 || words[0] != "done")
            continue; // a line of another kind (pool mode's) names no chip
        auto chip = chipIndex.find(words[1]);
        auto job = jobIndex.find(words[2]);
        if (chip != chipIndex.end() && job != jobIndex.end())
            done[chip->second].insert(job->second);
    }
    task.complete = !task.chips.empty();
    for (std::size_t k = 0; k < task.chips.size(); ++k) {
        task.chips[k].jobsDone.assign(done[k].begin(), done[k].end());
        task.complete = task.complete && done[k].size() == task.plan.size();
    }
    return task;
}

} // namespace

std::size_t Lot::chipCount() const {
    std::size_t count = 0;
    for (const LotTask& task : tasks)
        count += task.chips.size();
    return count;
}

bool parseLotJob(const std::string& name, LotJob& job) {
    const std::vector<std::string> parts = split(name, '-');
    if (parts.size() != 3 || parts[0].size() != 3 || parts[0][0] != 'c' ||
        !digitsOnly(parts[0].substr(1)))
        return false;
    job.circuit = std::stoi(parts[0].substr(1));
    if (!isValidCircuit(job.circuit))
        return false;
    if (parts[1] == "voltage" || parts[1] == "current")
        job.method = parts[1] == "voltage" ? 0 : 1;
    else
        return false;
    if (parts[2] != "all" && parts[2] != "saf")
        return false;
    job.saf = parts[2] == "saf";
    job.name = name;
    return true;
}

std::string percentDecoded(const std::string& text) {
    std::string bytes;
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (text[k] == '%' && k + 2 < text.size() && std::isxdigit(uint8_t(text[k + 1])) &&
            std::isxdigit(uint8_t(text[k + 2]))) {
            bytes += char(std::stoi(text.substr(k + 1, 2), nullptr, 16));
            k += 2;
        } else {
            bytes += text[k];
        }
    }
    return bytes;
}

bool isLotFolder(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    Descriptor lot(fd);
    struct stat status {};
    if (fstatat(fd, "campaign", &status, AT_SYMLINK_NOFOLLOW) == 0)
        return false;
    try {
        return !taskFolders(fd, path).empty();
    } catch (const ReportError&) {
        return false;
    }
}

Lot readLot(const std::string& path) {
    Lot lot;
    lot.path = path;
    // The lot's own path may be a link (a study kept elsewhere); nothing inside it may.
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throw ReportError("cannot open the lot " + quoted(path) + ": " + std::strerror(errno));
    Descriptor folder(fd);
    std::optional<LotIdentity> identity;
    std::string identityTask;
    std::map<uint64_t, std::string> claimed; // chip number: who claims it
    for (const auto& [number, name] : taskFolders(fd, path)) {
        LotTask task = readTask(fd, path, name, identity, identityTask);
        for (const LotChip& chip : task.chips) {
            const std::string who = task.name + "/" + chip.name;
            auto [at, fresh] = claimed.emplace(chip.number, who);
            if (!fresh)
                throw ReportError("chip " + std::to_string(chip.number) + " of the lot " +
                                  quoted(path) + " is claimed twice: by '" + at->second +
                                  "' and by '" + who + "'");
        }
        lot.tasks.push_back(std::move(task));
    }
    if (lot.tasks.empty())
        throw ReportError(quoted(path) + " holds no task folder (task-0, task-1, ...)");
    if (!identity)
        throw ReportError("no task of the lot " + quoted(path) + " has started: no chips yet");
    lot.identity = *identity;
    return lot;
}
