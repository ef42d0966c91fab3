/*
 * Groups dictionary entries by their predictions over the runs, scores each group once against the
 * observations, and sorts the groups by that score.
 */
#include "Ranking.h"

#include <algorithm>
#include <bit>
#include <map>

int disagreementsAt(const ObservedRun& run, uint8_t predicted, uint8_t observed) {
    if (run.form == RunForm::marks) {
        return predicted != observed ? 1 : 0;
    }
    // Each differing bit counts: 0b11 against 0b00 gives 2.
    return std::popcount(static_cast<unsigned>(predicted ^ observed));
}

std::vector<RankedClass> rankClasses(const Dictionary& dictionary,
                                     const std::vector<ObservedRun>& runs) {
    // Entries with the same predictions in every run are told apart by nothing applied.
    std::map<std::vector<std::vector<uint8_t>>, size_t> classOf;
    std::vector<RankedClass> classes;
    for (size_t e = 0; e < dictionary.entries.size(); ++e) {
        const auto& predicted = dictionary.predicted[e];
        // For a known prediction emplace changes nothing and returns the existing class's index,
        // so the score is summed only for a new class.
        auto [found, added] = classOf.emplace(predicted, classes.size());
        if (added) {
            RankedClass ranked;
            for (size_t r = 0; r < runs.size(); ++r) {
                for (size_t v = 0; v < runs[r].observed.size(); ++v) {
                    ranked.disagreements +=
                        disagreementsAt(runs[r], predicted[r][v], runs[r].observed[v]);
                }
            }
            classes.push_back(ranked);
        }
        classes[found->second].entries.push_back(static_cast<int>(e));
    }
    // Classes stand in the order of their first entries, which the stable sort keeps on ties. It
    // moves them, so the indexes in classOf no longer hold afterwards.
    std::stable_sort(classes.begin(), classes.end(),
                     [](const RankedClass& a, const RankedClass& b) {
                         return a.disagreements < b.disagreements;
                     });
    return classes;
}
