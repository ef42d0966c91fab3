// The diagnosis benchmark: the time to build circuit 17's fault dictionary (every candidate
// defect over all 32 vectors, by voltage and by current) and to diagnose one cell against it,
// on one core. Goals: under 10 s and under 0.1 s. Prints medians; the figures are the
// judgement, nothing here asserts them.
//
//   diagnose-bench [REPEATS]
#include "Catalogue.h"
#include "Dictionary.h"
#include "Ranking.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}


// `goals`: the line the goals are set for; the other is for reference only.
void measure(const char* label, const std::vector<uint8_t>& inputs, int repeats, bool goals) {
    const int circuit = 17;
    const std::vector<ObservedRun> runs = catalogueCellRuns(circuit, 26, inputs);
    std::vector<double> builds, ranks;
    size_t entries = 0;
    for (int k = 0; k < repeats; ++k) {
        const Clock::time_point start = Clock::now();
        const Dictionary dictionary = buildDictionary(circuit, {}, runs, false, 1); // one core
        builds.push_back(secondsSince(start));
        entries = dictionary.entries.size();
        for (int cell = 1; cell < circuitTable[circuit].cellCount; cell += 10) {
            const std::vector<ObservedRun> observed = catalogueCellRuns(circuit, cell, inputs);
            const Clock::time_point ranking = Clock::now();
            const std::vector<RankedClass> classes = rankClasses(dictionary, observed);
            ranks.push_back(secondsSince(ranking));
            if (classes.front().disagreements != 0) {
                std::printf("  (cell %d: no candidate explains it)\n", cell);
            }
        }
    }
    const double build = median(builds);
    const double rank = median(ranks);
    auto verdict = [&](bool met, const char* goal) {
        return goals ? std::string(" (goal ") + goal + ", " + (met ? "met" : "NOT met") + ")"
                     : std::string();
    };
    std::printf("%-34s %4zu entries x %4zu vectors: dictionary %8.4f s%s, diagnosis of one cell "
                "%.6f s%s, dictionary and diagnosis %.4f s\n",
                label, entries, inputs.size(), build, verdict(build < 10, "< 10 s").c_str(), rank,
                verdict(rank < 0.1, "< 0.1 s").c_str(), build + rank);
}

} // namespace

int main(int argc, char** argv) {
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::vector<uint8_t> exhaustive;
    for (unsigned v = 0; v < 32; ++v) {
        exhaustive.push_back(static_cast<uint8_t>(v));
    }
    // Every ordered pair of vectors in turn: what telling opens apart can take.
    std::vector<uint8_t> pairs;
    for (unsigned a = 0; a < 32; ++a) {
        for (unsigned b = 0; b < 32; ++b) {
            pairs.push_back(static_cast<uint8_t>(a));
            pairs.push_back(static_cast<uint8_t>(b));
        }
    }
    std::printf("circuit 17 (C17 with opens), by voltage and current, medians of %d, one core\n",
                repeats);
    measure("exhaustive vectors", exhaustive, repeats, true);
    measure("every ordered pair (for reference)", pairs, std::max(1, repeats / 5), false);
    return 0;
}
