#include "CampaignFolder.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char settingsHeading[] = "kerbitsweep campaign 1";

std::string errnoText() {
    return std::strerror(errno);
}

bool syncFolder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool synced = fsync(fd) == 0;
    close(fd);
    return synced;
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::vector<std::string> entriesOf(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return names;
    }
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    closedir(dir);
    return names;
}

bool removeFile(const std::string& path, std::string& error) {
    if (unlink(path.c_str()) != 0 && errno != ENOENT) {
        error = "cannot remove " + path + ": " + errnoText();
        return false;
    }
    return true;
}

// Removes a folder of ours and everything in it: plain files, and the folders kerbitreport
// writes (reports/c14/...), which are removed the same way.
bool removeFolder(const std::string& folder, std::string& error) {
    for (const std::string& name : entriesOf(folder)) {
        const std::string path = folder + "/" + name;
        struct stat status {};
        const bool isFolder = lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
        if (!(isFolder ? removeFolder(path, error) : removeFile(path, error))) {
            return false;
        }
    }
    if (rmdir(folder.c_str()) != 0 && errno != ENOENT) {
        error = "cannot remove " + folder + ": " + errnoText();
        return false;
    }
    return true;
}

// The kind of file a job leaves in the folder, "tst" or "log" (c11-voltage-all.tst), or empty
// for any other name.
std::string jobFileKind(const std::string& name) {
    std::size_t digits = 1;
    while (digits < name.size() && std::isdigit(static_cast<unsigned char>(name[digits]))) {
        ++digits;
    }
    if (name.empty() || name[0] != 'c' || digits == 1) {
        return "";
    }
    for (const char* method : {"-voltage-", "-current-"}) {
        for (const char* selection : {"all.", "saf."}) {
            for (const char* kind : {"tst", "log"}) {
                if (name.substr(digits) == std::string(method) + selection + kind) {
                    return kind;
                }
            }
        }
    }
    return "";
}

} // namespace

std::string settingsText(const CampaignSettings& s) {
    return std::string(settingsHeading) + "\ncircuits " + s.circuits + "\nmethods " + s.methods +
           "\nselection " + s.selection + "\nvectors " + s.vectors + "\n";
}

std::optional<CampaignSettings> parseSettings(const std::string& text) {
    std::istringstream stream(text);
    std::string line;
    if (!std::getline(stream, line) || line != settingsHeading) {
        return std::nullopt;
    }
    CampaignSettings settings;
    std::map<std::string, std::string*> fields{{"circuits", &settings.circuits},
                                               {"methods", &settings.methods},
                                               {"selection", &settings.selection},
                                               {"vectors", &settings.vectors}};
    while (std::getline(stream, line)) {
        const std::size_t blank = line.find(' ');
        const auto field = fields.find(line.substr(0, blank));
        if (field != fields.end() && blank != std::string::npos) {
            *field->second = line.substr(blank + 1);
        }
    }
    return settings;
}

std::vector<std::string> settingsChanges(const CampaignSettings& stored,
                                         const CampaignSettings& given, bool vectorTextChanged) {
    std::vector<std::string> changes;
    auto compare = [&](const char* what, const std::string& was, const std::string& now) {
        if (was != now) {
            changes.push_back(std::string(what) + " " + was + " are now " + now);
        }
    };
    compare("circuits", stored.circuits, given.circuits);
    compare("methods", stored.methods, given.methods);
    if (stored.selection != given.selection) {
        changes.push_back(stored.selection == "saf" ? "it tested stuck-at cells only (--saf)"
                                                    : "it tested all defects (no --saf)");
    }
    if (stored.vectors != given.vectors) {
        changes.push_back(stored.vectors == "exhaustive" ? "it ran exhaustive vectors"
                                                         : "it ran the vectors of a file");
    } else if (vectorTextChanged) {
        changes.push_back("the vector file differs from the one it was started with");
    }
    return changes;
}

std::string circuitRanges(const std::vector<int>& circuits) {
    std::string text;
    for (std::size_t i = 0; i < circuits.size();) {
        std::size_t j = i;
        while (j + 1 < circuits.size() && circuits[j + 1] == circuits[j] + 1) {
            ++j;
        }
        text += (text.empty() ? "" : ",") + std::to_string(circuits[i]);
        if (j > i) {
            text += "-" + std::to_string(circuits[j]);
        }
        i = j + 1;
    }
    return text;
}

FolderState inspectFolder(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        return errno == ENOENT ? FolderState::missing : FolderState::notAFolder;
    }
    if (!S_ISDIR(status.st_mode)) {
        return FolderState::notAFolder;
    }
    std::vector<std::string> entries = entriesOf(path);
    // A lock file alone is what a sweep leaves that stopped before the campaign was written.
    std::erase(entries, std::string(".lock"));
    if (entries.empty()) {
        return FolderState::empty;
    }
    std::string text, error;
    if (readWholeFile(path + "/campaign", text, error) && parseSettings(text)) {
        return FolderState::campaign;
    }
    return FolderState::foreign;
}

bool readWholeFile(const std::string& path, std::string& text, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot read " + path + ": " + errnoText();
        return false;
    }
    std::stringstream contents;
    contents << file.rdbuf();
    if (file.bad()) {
        error = "cannot read " + path + ": " + errnoText();
        return false;
    }
    text = contents.str();
    return true;
}

bool writeFileAtomically(const std::string& path, const std::string& text, std::string& error) {
    const std::string folder = folderOf(path);
    std::string temporary = folder + "/.kerbitsweep-XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        error = "cannot write in " + folder + ": " + errnoText();
        return false;
    }
    bool written = fchmod(fd, 0644) == 0;
    for (std::size_t done = 0; written && done < text.size();) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        written = n > 0;
        done += written ? std::size_t(n) : 0;
    }
    written = written && fsync(fd) == 0;
    const int writeError = errno;
    written = close(fd) == 0 && written;
    if (!written || rename(temporary.c_str(), path.c_str()) != 0) {
        error = "cannot write " + path + ": " + std::strerror(written ? errno : writeError);
        unlink(temporary.c_str());
        return false;
    }
    syncFolder(folder);
    return true;
}

std::string CampaignFolder::exhaustivePath(int circuit) const {
    return root + "/vectors/c" + (circuit < 10 ? "0" : "") + std::to_string(circuit) +
           "-exhaustive.tst";
}

std::string CampaignFolder::stagedResultPath(const std::string& job) const {
    return stagingFolder() + "/" + job + ".tst";
}

bool CampaignFolder::create(std::string& error) const {
    if (mkdir(root.c_str(), 0777) != 0 && errno != EEXIST) {
        error = "cannot create " + root + ": " + errnoText();
        return false;
    }
    syncFolder(folderOf(root));
    return true;
}

bool CampaignFolder::start(const CampaignSettings& settings, std::string& error) const {
    return writeFileAtomically(journalPath(), "", error) &&
           writeFileAtomically(settingsPath(), settingsText(settings), error);
}

bool CampaignFolder::clear(std::string& error) const {
    for (const std::string& name : entriesOf(root)) {
        if (!jobFileKind(name).empty() || name == "journal" || name == "vectors.tst" ||
            name == "index.html") {
            if (!removeFile(root + "/" + name, error)) {
                return false;
            }
        }
    }
    for (const std::string& folder : {root + "/vectors", root + "/reports", stagingFolder()}) {
        if (!removeFolder(folder, error)) {
            return false;
        }
    }
    return true;
}

bool CampaignFolder::tidy(const std::set<std::string>& doneJobs, std::string& error) const {
    if (!removeFolder(stagingFolder(), error)) {
        return false;
    }
    for (const std::string& name : entriesOf(root)) {
        if (jobFileKind(name) == "tst" && doneJobs.count(name.substr(0, name.size() - 4)) == 0) {
            if (!removeFile(root + "/" + name, error)) {
                return false;
            }
        }
        // Our own atomic writes cut short leave hidden files as well.
        if (name.rfind(".kerbitsweep-", 0) == 0 && !removeFile(root + "/" + name, error)) {
            return false;
        }
    }
    if (mkdir(stagingFolder().c_str(), 0700) != 0) {
        error = "cannot create " + stagingFolder() + ": " + errnoText();
        return false;
    }
    syncFolder(root);
    return true;
}

bool CampaignFolder::keepResult(const std::string& job, std::string& error) const {
    if (rename(stagedResultPath(job).c_str(), resultPath(job).c_str()) != 0) {
        error = "cannot move the result of " + job + " into place: " + errnoText();
        return false;
    }
    if (!syncFolder(root)) {
        error = "cannot flush " + root + " to disk: " + errnoText();
        return false;
    }
    return true;
}

std::string absolutePath(const std::string& path) {
    std::string result = path;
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
