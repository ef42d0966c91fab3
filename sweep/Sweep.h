// Running a campaign's jobs over the boards: one kerbittest per job, under a pseudo-terminal,
// started one at a time so that each has chosen its board before the next one looks.
#pragma once

#include "CampaignFolder.h"
#include "Journal.h"
#include "Plan.h"
#include "Progress.h"

#include <string>
#include <vector>

struct SweepRun {
    std::vector<Job> jobs;  // the jobs still to run, in order
    int jobsTotal = 0;      // the whole campaign's
    int jobsDoneBefore = 0; // finished in earlier runs
    long cellsTotal = 0;
    long cellsDoneBefore = 0;
    long chunksMeasuredBefore = 0; // of the jobs finished in earlier runs
    double secondsMeasuredBefore = 0;
    int parallel = 1;      // at most this many jobs at once
    int boards = 1;        // boards present at the start
    int stallSeconds = 60; // silence beyond a cell's own time that means a hung board
    std::string kerbittest;
};

struct SweepOutcome {
    int jobsDone = 0;   // in this run
    int jobsFailed = 0; // ended with an error of their own (not their board's)
    int boardsLeft = 0;
    int signal = 0;     // SIGINT or SIGTERM when interrupted
    bool fatal = false; // the folder could not be written: stopped
};

// Blocks the signals the sweep waits for; call before any child is started.
void blockSweepSignals();

SweepOutcome runSweep(const SweepRun& run, const CampaignFolder& folder, const Journal& journal,
                      ProgressPrinter& printer);
