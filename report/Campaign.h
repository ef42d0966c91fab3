// kerbitreport --campaign DIR: the report of a whole kerbitsweep campaign, one chip or many.
#pragma once

#include "Analysis.h"
#include "CampaignFolder.h"
#include "ReportOptions.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

// What the campaign page needs of one chip's report of one circuit.
struct ChipCircuit {
    size_t chip;    // index into CampaignContents::chips
    int circuit;
    std::vector<int> cells; // tested cells
    // Per method: per defect, or absent when the method's job is not in (or not finished).
    std::array<std::optional<std::vector<DefectDetection>>, 2> detections;
    std::string reportPage; // relative to the campaign page
};

struct CampaignResults {
    CampaignContents campaign;
    std::vector<ChipCircuit> reports; // chips in order, circuits in plan order
    std::vector<std::string> missing; // "chip job" of plan entries without a done line
};

// The campaign page (reports/index.html) and the tidy table of every detection.
std::string campaignPage(const CampaignResults& results, const std::string& version);
std::string detectionsCsv(const CampaignResults& results);

// Reads the folder, writes every chip's report of every circuit and the campaign page as one
// output set. Returns the exit status; throws ReportError.
int campaignReport(const ReportOptions& options, const std::string& version);
