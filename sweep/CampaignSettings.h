// DIR/campaign: what a campaign was started with; a resume must give the same.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct CampaignSettings {
    std::string circuits;  // "0-17", normalised: "0,1,2" becomes "0-2"
    std::string methods;   // "voltage,current"
    std::string selection; // "all" or "saf"
    std::string vectors;   // "exhaustive", or "file" (the copy is vectors.tst)
    std::string mode;      // "per-chip" or "pool"
};

std::string settingsText(const CampaignSettings& settings);
std::optional<CampaignSettings> parseSettings(std::string_view text);

// What differs between a campaign's settings and a new command line's, in words; also a
// vector file whose text changed. Empty when nothing did.
std::vector<std::string> settingsChanges(const CampaignSettings& stored,
                                         const CampaignSettings& given, bool vectorTextChanged);

// Circuit numbers as the shortest list of ranges: 0-3,11.
std::string circuitRanges(const std::vector<int>& circuits);
