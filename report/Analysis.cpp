/*
 * Reduces the detection grids of the two methods to the figures a report shows. The analyse
 * function turns each grid row into a count and a first vector through detectionOf, tallies the
 * first vectors, and then sums the tallies into curves. The splits, overall and per defect class,
 * come from the same per-defect records, so a method without results counts as detecting nothing.
 * Rows are matched to cells by position, which makes the order of input.cells binding for the
 * grids. A finished curve can be handed to vectorsToReach.
 */
#include "Analysis.h"

#include "Catalogue.h"

#include <algorithm>
#include <cmath>

void Split::add(bool byVoltage, bool byCurrent) {
    if (byVoltage && byCurrent)
        ++both;
    else if (byVoltage)
        ++voltageOnly;
    else if (byCurrent)
        ++currentOnly;
    else
        ++neither;
}

const char* classLabel(int defectClass) {
    // Rail shorts carry both the stuck-at and the short bit; stuck-at is what they are.
    if (defectClass & defectStuckAt)
        return "stuck-at";
    if (defectClass & defectShort)
        return "short";
    if (defectClass & defectOpen)
        return "open";
    return "reference";
}

std::vector<int> testedCells(int circuit, bool saf) {
    std::vector<int> cells;
    const Circuit& entry = circuitTable[circuit];
    for (int cell = 0; cell < entry.cellCount; ++cell)
        if (isCellSelected(entry.cells[cell], selectionMask(saf)))
            cells.push_back(cell);
    return cells;
}

DefectDetection detectionOf(const std::vector<uint8_t>& row) {
    DefectDetection detection;
    for (size_t v = 0; v < row.size(); ++v)
        if (row[v]) {
            if (detection.first < 0)
                detection.first = static_cast<int>(v);
            ++detection.vectors;
        }
    return detection;
}

Analysis analyse(const ReportInput& input) {
    Analysis analysis;
    analysis.vectorCount = static_cast<int>(input.inputs.size());
    analysis.defectCount = static_cast<int>(input.cells.size());
    const auto vectorCount = static_cast<size_t>(analysis.vectorCount);
    analysis.vectors.resize(vectorCount);
    analysis.eitherCurve.assign(vectorCount, 0);
    for (Method method : methods) {
        analysis.defects[method].resize(input.cells.size());
        analysis.curves[method].assign(vectorCount, 0);
        if (!input.results[method])
            continue;
        // Indexing below is unchecked: the grid may have no more rows than input.cells, and each
        // row needs at least vectorCount entries.
        const DetectionGrid& grid = input.results[method]->detected;
        for (size_t d = 0; d < grid.size(); ++d) {
            const DefectDetection detection = detectionOf(grid[d]);
            analysis.defects[method][d] = detection;
            for (size_t v = 0; v < vectorCount; ++v)
                analysis.vectors[v].detects[method] += grid[d][v];
            if (detection.detected()) {
                // A defect is fresh at its first vector alone. Row {0, 1, 1, 0} adds to detects
                // for vectors 1 and 2 but to fresh and the curve just at vector 1.
                ++analysis.vectors[static_cast<size_t>(detection.first)].fresh[method];
                ++analysis.curves[method][static_cast<size_t>(detection.first)];
            }
        }
    }
    // First detection by either method, then running sums make the curves.
    for (size_t d = 0; d < input.cells.size(); ++d) {
        int first = -1;
        for (Method method : methods) {
            const int f = analysis.defects[method][d].first;
            if (f >= 0 && (first < 0 || f < first))
                first = f;
        }
        if (first >= 0)
            ++analysis.eitherCurve[static_cast<size_t>(first)];
    }
    // Until here the curves hold first detections per vector, so this must follow both loops
    // above. Tallies {1, 1, 1, 2} become {1, 2, 3, 5}.
    for (std::vector<int>* curve :
         {&analysis.curves[voltage], &analysis.curves[current], &analysis.eitherCurve})
        for (size_t v = 1; v < curve->size(); ++v)
            (*curve)[v] += (*curve)[v - 1];

    const Circuit& circuit = circuitTable[input.circuit];
    for (size_t d = 0; d < input.cells.size(); ++d) {
        const bool byVoltage = analysis.defects[voltage][d].detected();
        const bool byCurrent = analysis.defects[current][d].detected();
        analysis.summary.add(byVoltage, byCurrent);
        const int defectClass = circuit.cells[input.cells[d]].defectClass;
        // Entries are matched on the whole class value, not the label, so two values that share a
        // label get separate entries.
        auto found =
            std::find_if(analysis.classes.begin(), analysis.classes.end(),
                         [&](const ClassSplit& c) { return c.defectClass == defectClass; });
        if (found == analysis.classes.end()) {
            analysis.classes.push_back({defectClass, classLabel(defectClass), {}});
            // The push_back may have reallocated the vector, so the iterator has to be taken
            // afresh.
            found = analysis.classes.end() - 1;
        }
        found->split.add(byVoltage, byCurrent);
    }
    // Stuck-at, short, open: the order the catalogue's listings name them.
    const auto rank = [](int defectClass) {
        return defectClass & defectStuckAt ? 0 : defectClass & defectShort ? 1 : 2;
    };
    std::sort(analysis.classes.begin(), analysis.classes.end(),
              [&](const ClassSplit& a, const ClassSplit& b) {
                  return rank(a.defectClass) < rank(b.defectClass);
              });
    return analysis;
}

int vectorsToReach(const std::vector<int>& curve, double share) {
    if (curve.empty() || curve.back() == 0)
        return 0;
    // The least whole count of defects that is at least the share (1e-9 against 0.9 * 10 = 8.99...).
    const int needed = static_cast<int>(std::ceil(share * curve.back() - 1e-9));
    // The binary search relies on the curve never falling. For {1, 2, 3, 5} and a share of 0.5,
    // needed is 2.5 rounded up to 3, found at index 2, which makes 3 vectors.
    const auto at = std::lower_bound(curve.begin(), curve.end(), needed);
    return static_cast<int>(at - curve.begin()) + 1;
}
