// A lot: a folder of task folders (LOT/task-T/), each a kerbitsweep campaign over some chips
// of one lot of virtual chips. Reading it checks that the tasks are of one lot and that no two
// claim the same chip; what each chip has finished comes from its task's journal.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// A job of a campaign's plan: "c11-voltage-all" is circuit 11 by voltage, every defect.
struct LotJob {
    std::string name;
    int circuit = 0;
    int method = 0; // Method: voltage 0, current 1
    bool saf = false;
};

struct LotChip {
    std::string name;                    // its folder in the task folder
    uint64_t number = 0;                 // chip= : its number in the lot
    int node = -1;                       // its board's node (/dev/kerbitN), -1 when unknown
    std::vector<std::size_t> jobsDone;   // indices into LotTask::plan, in plan order
};

struct LotTask {
    std::string name; // task-T
    std::string path; // LOT/task-T
    std::vector<LotJob> plan;
    std::vector<LotChip> chips; // in the order of its chips file
    bool complete = false;      // every chip has done every job of the plan
};

// What makes chips of one lot: the KERBITSIM_BOARD_<N> pairs but chip= (model, variation,
// seed and the parameters given), as recorded, percent-encoded.
struct LotIdentity {
    std::string seed;
    std::string model;
    std::string variation;
    std::vector<std::pair<std::string, std::string>> parameters; // param.NAME, in their order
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
// a task folder that is a link or cannot be read; a chips file, plan or journal that is not
// one; a chip without a lot identity (not a virtual chip); a task of another lot (seed,
// model, variation or parameters other than the first task's); two chips that claim the same
// number. Tasks that have not started (no plan yet) are listed with no chips.
Lot readLot(const std::string& path);

// "c11-voltage-all" as a job; false for a name of another shape.
bool parseLotJob(const std::string& name, LotJob& job);

// A percent-encoded value as its bytes.
std::string percentDecoded(const std::string& text);
