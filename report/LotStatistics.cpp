/*
 * Turns counts into share intervals and cell currents into counts per class and threshold. Each
 * cell is put in one class and adds its largest current to a ThresholdStudy, which counts for each
 * threshold the cells that reach it, so escapes are a subtraction later. The index k means the
 * same threshold in each study, which is what lets studies be merged.
 */
#include "LotStatistics.h"

#include "Catalogue.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

ShareInterval wilsonInterval(uint64_t k, uint64_t n, double z) {
    if (n == 0)
        return {0, 1};
    const double trials = double(n);
    const double p = double(k) / trials;
    const double z2 = z * z;
    const double centre = (p + z2 / (2 * trials)) / (1 + z2 / trials);
    const double half =
        z / (1 + z2 / trials) * std::sqrt(p * (1 - p) / trials + z2 / (4 * trials * trials));
    // Rounding can push an end just past 0 or 1: for k = 0 centre and half are equal in exact
    // arithmetic.
    return {std::max(0.0, centre - half), std::min(1.0, centre + half)};
}

CurrentClass currentClassOf(int defectBits) {
    // A cell with several defect bits is counted once, in the first class that matches.
    if (defectBits & defectStuckAt)
        return stuckAtClass;
    if (defectBits & defectShort)
        return shortClass;
    if (defectBits & defectOpen)
        return openClass;
    return referenceClass;
}

const std::vector<double>& studyThresholds() {
    static const std::vector<double> thresholds = [] {
        std::vector<double> values;
        // k counts eighths of a decade, so k = -40 gives 1e-5 at index 56.
        for (int k = -12 * 8; k <= 0; ++k) {
            const double exact = std::pow(10.0, double(k) / 8);
            // %.6g of the value is what a trace line or a CSV holds: use that number.
            char text[32];
            std::snprintf(text, sizeof text, "%.6g", exact);
            values.push_back(std::strtod(text, nullptr));
        }
        return values;
    }();
    return thresholds;
}

ThresholdStudy::ThresholdStudy() {
    for (auto& counts : failing)
        counts.assign(studyThresholds().size(), 0);
}

void ThresholdStudy::add(CurrentClass cellClass, double largestCurrent) {
    cells[cellClass] += 1;
    const std::vector<double>& thresholds = studyThresholds();
    // Thresholds ascend: the cell fails every threshold up to its current.
    const auto end = std::upper_bound(thresholds.begin(), thresholds.end(), largestCurrent);
    // A current of 3e-11 adds one to the first 12 thresholds, up to about 2.37e-11.
    for (auto at = thresholds.begin(); at != end; ++at)
        failing[cellClass][std::size_t(at - thresholds.begin())] += 1;
}

void ThresholdStudy::merge(const ThresholdStudy& other) {
    for (std::size_t c = 0; c < cells.size(); ++c) {
        cells[c] += other.cells[c];
        for (std::size_t k = 0; k < failing[c].size(); ++k)
            failing[c][k] += other.failing[c][k];
    }
    chips += other.chips;
    traceFiles += other.traceFiles;
    traceLines += other.traceLines;
}

uint64_t ThresholdStudy::escapes(std::size_t k) const {
    uint64_t passing = 0;
    // Relies on the three defect classes being consecutive in the enum, after the reference class.
    for (int c = stuckAtClass; c <= openClass; ++c)
        passing += cells[c] - failing[c][k];
    return passing;
}

uint64_t ThresholdStudy::defectiveCells() const {
    return cells[stuckAtClass] + cells[shortClass] + cells[openClass];
}
