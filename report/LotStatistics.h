// The statistics of a lot: how sure a share of chips is, and the trade-off of a supply current
// threshold between defects that escape and good cells that fail.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

struct ShareInterval {
    double low = 0;
    double high = 1;
};

// The Wilson score interval of k successes in n trials, at the confidence whose two-sided
// normal quantile is z (1.959964: 95 %). Chosen over the normal (Wald) interval, which
// collapses to a point at 0 and n, and over Clopper-Pearson, which is conservative (wider
// than its nominal level) and needs the beta quantile; Wilson keeps close to its level even
// for shares near 0 or 1, where escape rates live. n = 0 gives [0, 1].
ShareInterval wilsonInterval(uint64_t k, uint64_t n, double z = 1.959963984540054);

// The classes of cells a threshold study tells apart.
enum CurrentClass : int { referenceClass = 0, stuckAtClass, shortClass, openClass };
inline constexpr std::array<const char*, 4> currentClassNames = {"reference", "stuck-at", "short",
                                                                 "open"};

// The class of a catalogue cell by its defect bits (0: the reference cell).
CurrentClass currentClassOf(int defectBits);

// The thresholds a study is evaluated at: 8 per decade from 1e-12 A to 1 A, exact powers of
// ten where they fall (printed with %.6g they read back as the same numbers).
const std::vector<double>& studyThresholds();

// Per class, the largest supply current each cell drew over the vectors it answered, one
// value per cell of each chip, and from it the escape and overkill curves. A cell fails the
// current test when its current reaches the threshold (current >= threshold), as the board's
// monitor decides.
struct ThresholdStudy {
    std::array<uint64_t, 4> cells{};              // per class
    std::array<std::vector<uint64_t>, 4> failing; // per class and threshold: current >= t
    std::size_t chips = 0;                        // chips with a traced cell
    std::size_t traceFiles = 0;
    std::size_t traceLines = 0;

    ThresholdStudy();
    void add(CurrentClass cellClass, double largestCurrent);
    // Adds another study's counts (of other chips).
    void merge(const ThresholdStudy& other);
    // Defective cells that pass at threshold k (escapes) and reference cells that fail (overkill).
    uint64_t escapes(std::size_t k) const;
    uint64_t overkill(std::size_t k) const { return failing[referenceClass][k]; }
    uint64_t defectiveCells() const;
};
