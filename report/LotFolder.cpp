/*
 * Reads a lot folder into a Lot and checks that it is consistent. The task folders are found by
 * name and taken in numeric order; each one that has a plan is read as a campaign, and the board
 * pairs of its chips give their numbers, nodes and lot identity. The first chip met sets the
 * identity that later chips must equal, and a map of claimed numbers finds duplicates across
 * tasks. A violation ends the reading with a ReportError, so a Lot that is returned has at least
 * one chip.
 */
#include "LotFolder.h"

#include "ReportError.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string quoted(const std::string& path) {
    return "'" + path + "'";
}

// Empty text is not a number, so callers may convert the result without testing for it.
bool digitsOnly(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "task-12": 12; -1 for any other name.
long taskNumber(const std::string& name) {
    // 14 characters leave at most nine digits after "task-", which std::stol can hold whatever the
    // size of long.
    if (!name.starts_with("task-") || name.size() > 14 || !digitsOnly(name.substr(5)))
        return -1;
    return std::stol(name.substr(5));
}

std::vector<std::pair<long, std::string>> taskFolders(const std::string& path) {
    DIR* folder = opendir(path.c_str());
    if (!folder)
        throw ReportError("cannot open the lot " + quoted(path) + ": " + std::strerror(errno));
    std::vector<std::pair<long, std::string>> tasks;
    while (const dirent* entry = readdir(folder))
        if (long number = taskNumber(entry->d_name); number >= 0)
            tasks.emplace_back(number, entry->d_name);
    closedir(folder);
    // Sorted by number and not by name, so task-2 comes before task-10.
    std::sort(tasks.begin(), tasks.end());
    return tasks;
}

bool exists(const std::string& path) {
    struct stat status {};
    // lstat makes a dangling link count as existing.
    return lstat(path.c_str(), &status) == 0;
}

// A chip's number, board node and lot identity from its pairs.
LotChip placeOf(const CampaignChip& chip, LotIdentity& identity, const std::string& task) {
    LotChip place;
    bool numbered = false;
    for (const auto& [key, value] : chip.board) {
        if (key == "chip") {
            // 18446744073709551615 is the largest uint64_t. Two texts of 20 digits compare as
            // strings just as they do as numbers, so a larger value is refused here before
            // std::stoull could throw.
            if (!digitsOnly(value) || value.size() > 20 ||
                (value.size() == 20 && value > "18446744073709551615"))
                throw ReportError(quoted(task + "/chips") + ": chip '" + chip.name +
                                  "' has no number: chip=" + value);
            place.number = std::stoull(value);
            numbered = true;
            // chip= differs from chip to chip, so it stays out of the identity; with it, no two
            // chips would be of one lot.
            continue;
        }
        // The seed is kept twice: here for messages and titles, and among the pairs for the
        // comparison.
        if (key == "seed")
            identity.seed = value;
        identity.pairs.emplace_back(key, value);
    }
    if (!numbered || identity.seed.empty())
        throw ReportError(quoted(task + "/chips") + ": chip '" + chip.name +
                          "' is not a chip of a lot (no seed= and chip= of kerbitsim)");
    const std::string& path = chip.boardPath;
    // "/dev/kerbit" has 11 characters, so "/dev/kerbit12" gives node 12. At most three digits are
    // taken; another path leaves the node at -1.
    if (path.starts_with("/dev/kerbit") && path.size() <= 14 && digitsOnly(path.substr(11)))
        place.node = std::stoi(path.substr(11));
    return place;
}

} // namespace

std::size_t Lot::chipCount() const {
    std::size_t count = 0;
    for (const LotTask& task : tasks)
        count += task.chips.size();
    return count;
}

std::string lotIdentityText(const LotIdentity& identity) {
    std::string text;
    // The pairs seed=7 and param.vdd=3.3 become "seed 7, vdd=3.3".
    for (const auto& [key, value] : identity.pairs)
        text += (text.empty() ? "" : ", ") +
                (key.starts_with("param.") ? key.substr(6) + "=" + value : key + " " + value);
    return text;
}

bool isLotFolder(const std::string& path) {
    struct stat status {};
    // stat follows links, so the lot folder itself may be a link, unlike its task folders.
    if (stat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || exists(path + "/campaign"))
        return false;
    try {
        return !taskFolders(path).empty();
    } catch (const ReportError&) {
        // This is only a question about the path, so a folder that cannot be listed is answered
        // with no and not with an error.
        return false;
    }
}

Lot readLot(const std::string& given) {
    Lot lot;
    lot.path = given;
    // Trailing slashes go, so that joined paths have a single one; "/" itself stays.
    while (lot.path.size() > 1 && lot.path.back() == '/')
        lot.path.pop_back();
    std::optional<LotIdentity> identity;
    std::string identityTask;
    std::map<uint64_t, std::string> claimed; // chip number: who claims it
    for (const auto& [number, name] : taskFolders(lot.path)) {
        LotTask task;
        task.name = name;
        const std::string folder = lot.path + "/" + name;
        struct stat status {};
        if (lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
            throw ReportError(quoted(folder) + " is not a folder (a link is not followed)");
        if (!exists(folder + "/plan")) {
            // The task is kept without chips, so the report can still list it as not complete.
            lot.tasks.push_back(std::move(task)); // not started yet
            continue;
        }
        task.campaign = readCampaignFolder(folder);
        if (task.campaign.pool)
            throw ReportError(quoted(folder) + " is a pool campaign; the tasks of a lot are "
                                               "campaigns per chip");
        for (const CampaignChip& chip : task.campaign.chips) {
            LotIdentity own;
            const LotChip place = placeOf(chip, own, folder);
            if (!identity) {
                identity = own;
                identityTask = folder;
            } else if (!(own == *identity)) {
                // The pairs are compared in order as well, so the same pairs in another order
                // count as another lot.
                throw ReportError(quoted(folder) + " is a task of another lot" +
                                  (own.seed != identity->seed ? " seed" : "") + ": its chip '" +
                                  chip.name + "' is of " + lotIdentityText(own) + ", " +
                                  quoted(identityTask) + " of " + lotIdentityText(*identity));
            }
            const std::string who = name + "/" + chip.name;
            // emplace leaves an existing entry alone, so at->second still names the first claimant
            // for the message.
            if (auto [at, fresh] = claimed.emplace(place.number, who); !fresh)
                throw ReportError("chip " + std::to_string(place.number) + " of the lot " +
                                  quoted(lot.path) + " is claimed twice: by '" + at->second +
                                  "' and by '" + who + "'");
            // Pushed once per campaign chip and in the same order, so one index serves both
            // task.chips and campaign.chips.
            task.chips.push_back(place);
        }
        lot.tasks.push_back(std::move(task));
    }
    if (lot.tasks.empty())
        throw ReportError(quoted(lot.path) + " holds no task folder (task-0, task-1, ...)");
    if (!identity)
        throw ReportError("no task of the lot " + quoted(lot.path) + " has started: no chips yet");
    lot.identity = *identity;
    return lot;
}
