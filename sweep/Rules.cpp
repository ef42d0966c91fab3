/*
 * Decides from plain values what a job's end leads to, what a resume has to run, and how a
 * campaign exits. Journal and results are compared by (chip, job) key, while the order of the
 * pending and missing jobs comes from the plan, chip by chip.
 */
#include "Rules.h"

#include <algorithm>

OutcomeRule outcomeRule(JobOutcome outcome, bool pool) {
    switch (outcome) {
    case JobOutcome::done:
        return {JobAction::keep, false};
    case JobOutcome::boardFailed:
    case JobOutcome::stalled:
    case JobOutcome::workerLost:
        // Per chip, another board is another chip: its results would not be this chip's.
        return {pool ? JobAction::runElsewhere : JobAction::leaveToResume, true};
    case JobOutcome::vectorsRefused:
        return {JobAction::stopCampaign, false};
    case JobOutcome::failed:
        return {JobAction::countFailed, false};
    }
    // Reached only by a value outside the enum, since each enumerator returns above.
    return {JobAction::stopCampaign, false};
}

std::optional<ResumeState> resumeState(const std::vector<std::string>& plan,
                                       const std::vector<std::string>& chips,
                                       const JournalEntries& journal,
                                       const std::set<JournalKey>& resultsPresent,
                                       std::string& error) {
    auto known = [](const std::vector<std::string>& names, const std::string& name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    ResumeState state;
    for (const auto& [key, entry] : journal) {
        if (!known(chips, key.first) || !known(plan, key.second)) {
            error = "the journal names " +
                    (key.first.empty() ? key.second : key.first + " " + key.second) +
                    ", which the campaign's " + (known(chips, key.first) ? "plan" : "chips") +
                    " does not have";
            return std::nullopt;
        }
        // A journal line alone does not make a job done: without its result the key goes to
        // runAgain and, as it is not in done, its index lands in pending too.
        if (resultsPresent.count(key) != 0) {
            state.done.insert(key);
        } else {
            state.runAgain.push_back(key);
        }
    }
    // A result without a journal line does not count as done either, so its job stays pending.
    for (const JournalKey& key : resultsPresent) {
        if (journal.count(key) == 0) {
            state.moveAside.push_back(key);
        }
    }
    for (const std::string& chip : chips) {
        // The entry is created even when nothing is left to run. With three jobs planned and only
        // the first done, the chip gets {1, 2}.
        std::vector<int>& pending = state.pending[chip];
        for (std::size_t j = 0; j < plan.size(); ++j) {
            if (state.done.count({chip, plan[j]}) == 0) {
                pending.push_back(int(j));
            }
        }
    }
    return state;
}

std::vector<JournalKey> missingJobs(const std::vector<std::string>& plan,
                                    const std::vector<std::string>& chips,
                                    const JournalEntries& journal) {
    std::vector<JournalKey> missing;
    for (const std::string& chip : chips) {
        for (const std::string& job : plan) {
            if (journal.count({chip, job}) == 0) {
                missing.push_back({chip, job});
            }
        }
    }
    return missing;
}

int exitStatus(const CampaignEnd& end) {
    // An interrupt outranks the other faults: SIGINT, 2, gives 130 even when jobs failed.
    if (end.signal != 0) {
        return 128 + end.signal;
    }
    const bool complete =
        !end.stopped && end.jobsFailed == 0 && end.missing == 0 && !end.reportsFailed;
    return complete ? 0 : 1;
}
