// A kerbitsweep campaign folder as the report reads it: its plan, its chips, its journal and
// the result file of each finished job. The layout is the sweep's (per-chip mode: one folder
// of results per chip; pool mode: one set of results for boards known to be alike).
#pragma once

#include "Detections.h"
#include "Prediction.h"

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// One job of the plan, from its id "c11-voltage-all".
struct CampaignJob {
    std::string id;
    int circuit = 0;
    Method method = voltage;
    bool saf = false;
};

// Reads a job id; none when it is not cNN-METHOD-SELECTION of a known circuit.
std::optional<CampaignJob> parseJobId(const std::string& id);

struct CampaignChip {
    std::string name;                                       // "pool" in pool mode
    std::string boardPath;                                  // decoded
    std::vector<std::pair<std::string, std::string>> board; // KERBITSIM_BOARD_<N> pairs, decoded
    // The chip model of the virtual board it was, when it was one with the netlist model.
    std::optional<ChipSetup> model;
    std::string modelName; // "netlist", "functional", ..., empty on a real board
};

struct CampaignContents {
    std::string folder;
    bool pool = false;
    std::vector<CampaignJob> plan;  // in plan order
    std::vector<CampaignChip> chips; // in the chips file's order; one in pool mode
    // Finished jobs: (chip name, job id); pool mode uses the chip name "pool".
    std::map<std::pair<std::string, std::string>, double> done;

    // The result file of a chip's job.
    std::string resultPath(const CampaignChip& chip, const CampaignJob& job) const;
    bool finished(const CampaignChip& chip, const CampaignJob& job) const;
    bool complete() const;
};

// Reads DIR/campaign, DIR/plan, DIR/chips (when there is one) and DIR/journal. Throws
// ReportError naming the file and line of anything it cannot read. Links in the folder are not
// followed.
CampaignContents readCampaignFolder(const std::string& folder);

// A finished job's result file, read as a report's input (the voltage and current jobs of one
// circuit of one chip together).
ReportInput campaignInput(const CampaignContents& campaign, const CampaignChip& chip,
                          int circuit);
