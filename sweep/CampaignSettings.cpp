/*
 * Turns a campaign's settings into a small text and back, and puts into words how two sets of
 * settings differ. The text is a heading line followed by one "key value" line for each setting.
 * The heading must match exactly for the text to be read at all, while the lines after it are read
 * leniently. Circuit lists are compared as plain strings, so both sides need the normalised form
 * that circuitRanges gives for the same numbers.
 */
#include "CampaignSettings.h"

#include <map>
#include <sstream>

namespace {

const char settingsHeading[] = "kerbitsweep campaign 1";

} // namespace

std::string settingsText(const CampaignSettings& s) {
    return std::string(settingsHeading) + "\ncircuits " + s.circuits + "\nmethods " + s.methods +
           "\nselection " + s.selection + "\nvectors " + s.vectors + "\nmode " + s.mode + "\n";
}

std::optional<CampaignSettings> parseSettings(std::string_view text) {
    std::istringstream stream{std::string(text)};
    std::string line;
    if (!std::getline(stream, line) || line != settingsHeading) {
        return std::nullopt;
    }
    CampaignSettings settings;
    // A campaign from before chips were kept apart ran in what is now pool mode.
    settings.mode = "pool";
    // Keys lead to the members they fill. An unknown key is skipped, and a key that does not
    // appear leaves its member as it was: empty, or "pool" for the mode.
    std::map<std::string, std::string*> fields{{"circuits", &settings.circuits},
                                               {"methods", &settings.methods},
                                               {"selection", &settings.selection},
                                               {"vectors", &settings.vectors},
                                               {"mode", &settings.mode}};
    while (std::getline(stream, line)) {
        // The value is all that follows the first blank, so it may hold blanks itself. A line
        // without a blank has no value and is skipped.
        const std::size_t blank = line.find(' ');
        const auto field = fields.find(line.substr(0, blank));
        if (field != fields.end() && blank != std::string::npos) {
            *field->second = line.substr(blank + 1);
        }
    }
    return settings;
}

// The sentences describe the stored campaign, so the choice of words hangs on `stored`, not on
// `given`.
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
    // The text of the vector file matters only when both sides use the same kind of vectors;
    // otherwise the change of kind is reported alone.
    if (stored.vectors != given.vectors) {
        changes.push_back(stored.vectors == "exhaustive" ? "it ran exhaustive vectors"
                                                         : "it ran the vectors of a file");
    } else if (vectorTextChanged) {
        changes.push_back("the vector file differs from the one it was started with");
    }
    if (stored.mode != given.mode) {
        changes.push_back(stored.mode == "pool" ? "it spread one campaign over the boards (--pool)"
                                                : "it ran every chip's campaign (no --pool)");
    }
    return changes;
}

// Expects ascending numbers, since a range grows only while the next number is exactly one higher.
// For 0,1,2,3,11 the first pass runs j up to index 3 and writes "0-3", then i moves to index 4 and
// "11" stands alone.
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
