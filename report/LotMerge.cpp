/*
 * Counts, over the finished result files of a lot, on how many chips each defect was tested and
 * detected. A work list in lot order is shared out to threads; each file is read, reduced to a
 * line for its chip and job, and added to the count table of the thread that read it. The tables
 * are summed once the threads are done, so counting needs no lock and the outcome does not depend
 * on which thread read which file.
 */
#include "LotMerge.h"

#include "Catalogue.h"
#include "Detections.h"
#include "ParallelWork.h"
#include "ReportError.h"
#include "ResultFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

// The counts of every (circuit, selection, cell, method) in one flat table.
struct Counts {
    std::vector<uint32_t> chips, detecting;
    Counts() : chips(size()), detecting(size()) {}
    static std::size_t size() { return std::size_t(circuitCount()) * 2 * 256 * 2; }
    // For circuit 1, saf, cell 3, method 1: ((1 * 2 + 1) * 256 + 3) * 2 + 1 = 1543. The cell must
    // be below 256 and the method 0 or 1, else the index runs into a neighbour's count.
    static std::size_t at(int circuit, bool saf, int cell, int method) {
        return ((std::size_t(circuit) * 2 + saf) * 256 + std::size_t(cell)) * 2 +
               std::size_t(method);
    }
};

// Indices into the lot's tasks, the task's chips and its plan; the lot must outlive the work list.
struct Work {
    std::size_t task, chip, job;
};

// A recorded result must be a plain file: a link inside the lot is never followed.
void checkPlainFile(const std::string& path) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0)
        throw ReportError("the journal records '" + path +
                          "' as done, but it cannot be read: " + std::strerror(errno));
    if (!S_ISREG(status.st_mode))
        throw ReportError("'" + path + "' is not a regular file (a link or a folder)");
}

LotChipResult countFile(const Lot& lot, const Work& work, Counts& counts) {
    const CampaignContents& campaign = lot.tasks[work.task].campaign;
    const CampaignJob& job = campaign.plan[work.job];
    const std::string path = campaign.resultPath(campaign.chips[work.chip], job);
    checkPlainFile(path);
    std::vector<std::string> inputs;
    const MethodResults results = readResultFile(job.circuit, job.saf, path, inputs);
    const std::vector<int> cells = testedCells(job.circuit, job.saf);
    LotChipResult result{work.task, work.chip, work.job, uint32_t(cells.size()), 0};
    // Row d of the grid belongs to cells[d], which need not be cell number d.
    for (std::size_t d = 0; d < cells.size() && d < results.detected.size(); ++d) {
        const auto& row = results.detected[d];
        // One detecting vector is enough, so a chip adds at most 1 per file to detecting, however
        // many vectors found the defect.
        const bool detected = std::find(row.begin(), row.end(), 1) != row.end();
        const std::size_t at = Counts::at(job.circuit, job.saf, cells[d], job.method);
        counts.chips[at] += 1;
        counts.detecting[at] += detected;
        result.detected += detected;
    }
    return result;
}

} // namespace

LotTally tallyLot(const Lot& lot, unsigned threads) {
    std::vector<Work> work;
    for (std::size_t t = 0; t < lot.tasks.size(); ++t) {
        const CampaignContents& campaign = lot.tasks[t].campaign;
        // The nesting gives the order that LotTally::results promises: task, chip, plan.
        for (std::size_t c = 0; c < campaign.chips.size(); ++c)
            for (std::size_t j = 0; j < campaign.plan.size(); ++j)
                if (campaign.finished(campaign.chips[c], campaign.plan[j]))
                    work.push_back({t, c, j});
    }
    if (threads == 0)
        threads = defaultThreads();
    // No more threads than files, as each costs a whole count table: 3 files with 8 threads give
    // 3. An empty list still gets one.
    threads = unsigned(std::min<std::size_t>(threads, std::max<std::size_t>(work.size(), 1)));

    std::vector<LotChipResult> results(work.size());
    // One table per thread, indexed by the thread's own number, which must therefore stay below
    // `threads`.
    std::vector<Counts> counts(threads);
    // The first failing file in lot order is the one reported, whatever thread met it.
    forEachIndex(work.size(), threads, [&](std::size_t k, unsigned self) {
        results[k] = countFile(lot, work[k], counts[self]);
    });

    LotTally tally;
    tally.files = work.size();
    tally.results = std::move(results);
    for (int circuit = 0; circuit < circuitCount(); ++circuit)
        for (bool saf : {false, true})
            for (int cell = 0; cell < circuitTable[circuit].cellCount && cell < 256; ++cell)
                for (int method : {0, 1}) {
                    LotDefect defect{circuit, cell, method, saf, 0, 0};
                    const std::size_t at = Counts::at(circuit, saf, cell, method);
                    for (const Counts& part : counts) {
                        defect.chips += part.chips[at];
                        defect.detecting += part.detecting[at];
                    }
                    // Defects that no result file tests are left out, so readers of the tally may
                    // divide by chips.
                    if (defect.chips > 0)
                        tally.defects.push_back(defect);
                }
    return tally;
}
