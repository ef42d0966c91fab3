// The campaign's rules, apart from processes and files: what a job's outcome means, what a
// resume runs, when a campaign is complete, and the exit status.
#pragma once

#include "Journal.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

// How a job ended on its board.
enum class JobOutcome {
    done,           // its result is staged
    boardFailed,    // a device read failed (unplugged, broken)
    stalled,        // the board answered nothing for too long; the worker was stopped
    workerLost,     // the board's worker ended without a word
    vectorsRefused, // the vector set was refused: every job would fail alike
    failed,         // the job failed by itself (its write-back, its console text)
};

enum class JobAction {
    keep,          // move the result into place and journal it
    runElsewhere,  // queue it again for another board (pool mode)
    leaveToResume, // its chip's board is gone: the job waits for a resume
    countFailed,   // report it; the other jobs go on
    stopCampaign,  // stop every board
};

struct OutcomeRule {
    JobAction action;
    bool boardOut; // the board takes no more jobs in this run
};

// In pool mode any board may take a job; per chip, only the chip's own board.
OutcomeRule outcomeRule(JobOutcome outcome, bool pool);

// What a resume finds and does. Chips are named as in the journal; pool mode has the one
// chip "" (its journal keys have no chip).
struct ResumeState {
    std::set<JournalKey> done;         // journalled, and the result is there
    std::vector<JournalKey> moveAside; // a result the journal lacks: moved into .partial/
    std::vector<JournalKey> runAgain;  // journalled, but the result is missing
    std::map<std::string, std::vector<int>> pending; // per chip: plan indices still to run
};

// None, with `error`, when the journal names a chip or job the campaign does not have.
std::optional<ResumeState> resumeState(const std::vector<std::string>& plan,
                                       const std::vector<std::string>& chips,
                                       const JournalEntries& journal,
                                       const std::set<JournalKey>& resultsPresent,
                                       std::string& error);

// The (chip, job) pairs the journal has no done line for: empty when the campaign is complete.
std::vector<JournalKey> missingJobs(const std::vector<std::string>& plan,
                                    const std::vector<std::string>& chips,
                                    const JournalEntries& journal);

struct CampaignEnd {
    int signal = 0;       // SIGINT or SIGTERM stopped it
    bool stopped = false; // a fault stopped every board (a failed journal write, refused vectors)
    int jobsFailed = 0;   // jobs that failed by themselves
    std::size_t missing = 0; // jobs without a done line in the journal
    bool reportsFailed = false;
};

// 128 + signal when interrupted; 1 when stopped, when a job failed, when any job is missing
// from the journal, or when a report failed; else 0.
int exitStatus(const CampaignEnd& end);
