// What the campaign does as jobs end: moves each result into place, journals it, and shows the
// progress per chip and in total.
#pragma once

#include "BoardWorkers.h"
#include "CampaignFolder.h"
#include "CampaignRun.h"
#include "Journal.h"
#include "Plan.h"
#include "Progress.h"
#include "Scheduler.h"

#include <chrono>
#include <map>
#include <string>
#include <vector>

// Where one board's jobs go.
struct BoardPlace {
    std::string chip;         // its chip's name (pool mode: the board's name, for the journal)
    FolderFd results;         // DIR/NAME, or DIR in pool mode
    FolderFd staging;         // .partial/NAME, or .partial
    std::string shownResults; // DIR/NAME, for messages
};

class ResultKeeper : public CampaignSink {
  public:
    ResultKeeper(const std::vector<Job>& jobs, const std::vector<BoardPlace>& places, bool pool,
                 JournalWriter& journal, JournalEntries& entries, int chipsInCampaign,
                 const Scheduler& scheduler, const BoardWorkers& workers, ProgressPrinter& printer);

    bool keep(int board, int job, double seconds, std::string& error) override;
    void cellDone(int board, int job) override;
    void jobEnded(int board, int job, const RunnerEvent& event, const OutcomeRule& rule) override;
    void message(const std::string& text, bool isError) override;
    void tick() override;

    // What earlier runs measured estimates the time left from the start.
    void measuredBefore(long chunks, double seconds);
    void clearDisplay() { printer.clear(); }

  private:
    TotalView total() const;
    std::string chipNote(int board) const;
    std::string label(int board, int job) const;

    const std::vector<Job>& jobs;
    const std::vector<BoardPlace>& places;
    bool pool;
    JournalWriter& journal;
    JournalEntries& entries;
    int chipsInCampaign;
    const Scheduler& scheduler;
    const BoardWorkers& workers;
    ProgressPrinter& printer;
    long chunksMeasured = 0;
    double secondsMeasured = 0;
    std::chrono::steady_clock::time_point lastDraw{};
};
