// A lot: a folder of task folders (LOT/task-T/), each a per-chip kerbitsweep campaign over some
// chips of one lot of virtual chips. Reading it checks that the tasks are of one lot and that
// no two claim the same chip; each task is read as the campaign page reads a campaign.
#pragma once

#include "CampaignFolder.h"

#include <cstdint>
#include <string>
#include <vector>

// A chip's place in its lot, from its KERBITSIM_BOARD_<N> pairs.
struct LotChip {
    uint64_t number = 0; // chip= : its number in the lot
    int node = -1;       // its board's node (/dev/kerbitN), -1 when the path is another
};

struct LotTask {
    std::string name;           // task-T
    CampaignContents campaign;  // empty (no plan, no chips) when the task has not started
    std::vector<LotChip> chips; // beside campaign.chips, in the same order
};

// What makes chips of one lot: the pairs but chip= (model, variation, seed and the
// parameters given), decoded, in their order.
struct LotIdentity {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::string seed;
    bool operator==(const LotIdentity&) const = default;
};

struct Lot {
    std::string path;
    LotIdentity identity;
    std::vector<LotTask> tasks; // by task number
    std::size_t chipCount() const;
};

// True when `path` is a lot: no campaign of its own, and at least one task-T folder.
bool isLotFolder(const std::string& path);

// Reads the lot's task folders. Throws ReportError (status 1) naming the folder or file for:
// a task folder that is a link; a campaign that cannot be read (readCampaignFolder) or is a
// pool; a chip without a lot identity (no seed= and chip= of kerbitsim); a task of another
// lot (another seed, or another model, variation or parameters than the first task's); two
// chips that claim the same number. A task folder without its plan has not started yet.
Lot readLot(const std::string& path);

// The identity as a page names it: "seed 7, model netlist, variation 0.1, vdd=3.3".
std::string lotIdentityText(const LotIdentity& identity);
