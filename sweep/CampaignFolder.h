// The campaign folder: its settings, the vector files of its jobs, the results and console
// texts, the journal, and the staging folder where kerbittest writes until a job is done.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

// What a campaign was started with; a resume must give the same.
struct CampaignSettings {
    std::string circuits;  // "0-17" as given, normalised: "0,1,2" becomes "0-2"
    std::string methods;   // "voltage,current"
    std::string selection; // "all" or "saf"
    std::string vectors;   // "exhaustive", or "file" (the copy is vectors.tst)
};

std::string settingsText(const CampaignSettings& settings);
std::optional<CampaignSettings> parseSettings(const std::string& text);

// What differs between a campaign's settings and a new command line's, in words; also a
// vector file whose text changed. Empty when nothing did.
std::vector<std::string> settingsChanges(const CampaignSettings& stored,
                                         const CampaignSettings& given, bool vectorTextChanged);

// Circuit numbers as the shortest list of ranges: 0-3,11.
std::string circuitRanges(const std::vector<int>& circuits);

enum class FolderState { missing, empty, campaign, foreign, notAFolder };

FolderState inspectFolder(const std::string& path);

// Writes a whole file so that it is either there complete or not at all.
bool writeFileAtomically(const std::string& path, const std::string& text, std::string& error);
bool readWholeFile(const std::string& path, std::string& text, std::string& error);

class CampaignFolder {
  public:
    explicit CampaignFolder(std::string root) : root(std::move(root)) {}

    const std::string& path() const { return root; }
    std::string settingsPath() const { return root + "/campaign"; }
    std::string journalPath() const { return root + "/journal"; }
    std::string vectorCopyPath() const { return root + "/vectors.tst"; }
    std::string exhaustivePath(int circuit) const;
    std::string stagingFolder() const { return root + "/.partial"; }
    std::string resultPath(const std::string& job) const { return root + "/" + job + ".tst"; }
    std::string consolePath(const std::string& job) const { return root + "/" + job + ".log"; }
    std::string stagedResultPath(const std::string& job) const;

    // Creates the folder when missing (its parent must exist).
    bool create(std::string& error) const;
    // Writes the settings and an empty journal; the folder is then a campaign folder.
    bool start(const CampaignSettings& settings, std::string& error) const;
    // Removes what an earlier campaign in it wrote, for --restart.
    bool clear(std::string& error) const;
    // Empties the staging folder, kerbittest's hidden temporary files with it, and removes
    // result files the journal does not record (a sweep killed between the two).
    bool tidy(const std::set<std::string>& doneJobs, std::string& error) const;
    // Moves a finished job's result from the staging folder into place.
    bool keepResult(const std::string& job, std::string& error) const;

  private:
    std::string root;
};

// The folder's name with a trailing slash dropped, made absolute.
std::string absolutePath(const std::string& path);
