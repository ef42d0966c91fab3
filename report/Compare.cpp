/*
 * Compares several runs of one circuit and one method, and writes the result as a CSV table, a
 * JSON file and an HTML page. readComparison analyses each run's file into one Comparison, which
 * the rest only reads. A defect is known throughout by its position in comparison.cells, and each
 * run's defects are indexed by that same position, so the two must keep the same order.
 * vennRegions and differingDefects work out the overlaps once for both the page and the JSON.
 */
#include "Compare.h"

#include "Catalogue.h"
#include "CsvTables.h"
#include "HtmlPage.h"
#include "JsonReport.h"
#include "OutputSet.h"
#include "ReportError.h"
#include "ResultFiles.h"
#include "SolverProgress.h"
#include "Svg.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

// from_chars also reads "inf" and "nan"; they are refused because they have no place on the axis
// of labelCurve and cannot be written as JSON numbers. A label such as "0.5V" gives none too, as
// the whole text has to be the number.
std::optional<double> numberOf(const std::string& text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

const char* nameOf(int circuit, int cell) {
    const char* name = circuitTable[circuit].cells[cell].name;
    return name ? name : "reference cell";
}

// %g keeps six significant digits: 0.25 stays 0.25, while 1234567 becomes 1.23457e+06.
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string detectedShare(const ComparedRun& run) {
    int detected = 0;
    for (const DefectDetection& d : run.defects)
        detected += d.detected();
    char text[64];
    // Leaves before the division below, which would be 0 / 0 without defects. Otherwise 3 of 8
    // reads "3 / 8 (37.5 %)".
    if (run.defects.empty())
        return "0 / 0";
    std::snprintf(text, sizeof text, "%d / %zu (%.1f %%)", detected, run.defects.size(),
                  100.0 * detected / static_cast<double>(run.defects.size()));
    return text;
}

// Up to three circles; each region's count at its centre.
std::string vennPicture(const Comparison& comparison, const std::vector<int>& regions) {
    // Three is the limit: there are three centres and three classes to index by run.
    // comparisonHtml keeps to it by calling this for up to three runs.
    const size_t runs = comparison.runs.size();
    const double radius = 90, width = 460, height = runs == 3 ? 380 : 300;
    struct Centre {
        double x, y;
    };
    // Neighbouring centres are less than two radii apart, so the circles overlap: two runs have
    // centres 120 apart with a radius of 90, which leaves a shared lens 60 wide.
    const std::vector<Centre> centres =
        runs == 2 ? std::vector<Centre>{{170, 160}, {290, 160}}
                  : std::vector<Centre>{{170, 150}, {290, 150}, {230, 250}};
    const char* classes[] = {"venn-a", "venn-b", "venn-c"};
    std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + svgNumber(width) +
                      "\" height=\"" + svgNumber(height) + "\" viewBox=\"0 0 " +
                      svgNumber(width) + " " + svgNumber(height) +
                      "\" role=\"img\" aria-label=\"Venn diagram of detected defects\">";
    for (size_t r = 0; r < runs; ++r)
        out += "<circle class=\"" + std::string(classes[r]) + "\" cx=\"" +
               svgNumber(centres[r].x) + "\" cy=\"" + svgNumber(centres[r].y) + "\" r=\"" +
               svgNumber(radius) + "\"><title>" + htmlEscape(comparison.runs[r].label) +
               "</title></circle>";
    // Each region's label at the mean of its circles' centres, pushed away from the others.
    for (size_t mask = 1; mask < regions.size(); ++mask) {
        double x = 0, y = 0, inside = 0;
        for (size_t r = 0; r < runs; ++r)
            if (mask & (size_t{1} << r)) {
                x += centres[r].x;
                y += centres[r].y;
                ++inside;
            }
        x /= inside;
        y /= inside;
        // Without the push, the label of "first run only" would sit at that circle's centre, close
        // to the overlap. With two runs it starts at x = 170 and moves by (170 - 290) * 0.35 = -42
        // to x = 128. With three runs the second push starts from the point already moved.
        for (size_t r = 0; r < runs; ++r)
            if (!(mask & (size_t{1} << r))) {
                x += (x - centres[r].x) * 0.35;
                y += (y - centres[r].y) * 0.35;
            }
        // The y of an SVG text is its baseline, so 4 more brings the digits to about the middle of
        // the point.
        out += svgText(x, y + 4, std::to_string(regions[mask]),
                       "text-anchor=\"middle\" class=\"venn-count\"");
    }
    out += svgText(20, height - 12,
                   "outside every circle: " + std::to_string(regions[0]) + " detected by none");
    for (size_t r = 0; r < runs; ++r) {
        // The left circle's label starts at its left edge and the others' a little right of their
        // centres, so that the two upper labels stay apart. The third circle is the lowest and has
        // its label beneath it, at y = 250 + 90 + 16 = 356, within the height of 380.
        const double x = centres[r].x + (centres[r].x < 230 ? -radius : radius * 0.3);
        const double y = r == 2 ? centres[r].y + radius + 16 : centres[r].y - radius - 8;
        out += svgText(x, y, comparison.runs[r].label, "class=\"axis-label\"");
    }
    return out + "</svg>";
}

// Coverage (and for current the reference cell's failures) against the numeric label.
std::string labelCurve(const Comparison& comparison) {
    // Needs a value in each run, which the caller makes sure of with numericLabels. Pointers are
    // sorted and not the runs themselves, so the tables keep the order in which the runs were
    // given.
    std::vector<const ComparedRun*> runs;
    for (const ComparedRun& run : comparison.runs)
        runs.push_back(&run);
    std::sort(runs.begin(), runs.end(),
              [](const ComparedRun* a, const ComparedRun* b) { return *a->value < *b->value; });
    const double left = 70, top = 40, plotWidth = 520, plotHeight = 220;
    // The runs are sorted by value, so the first and last hold the ends of the axis; there has to
    // be at least one.
    const double low = *runs.front()->value, high = *runs.back()->value;
    // A log axis when the labels are positive and span more than a decade.
    const bool logarithmic = low > 0 && high / low > 10;
    const auto xAt = [&](double value) {
        // With one value there is no span to divide by, so the point goes to the middle.
        // Otherwise, on a log axis from 1 to 100 the value 10 has the share 0.5 and lands at 70 +
        // 260 = 330; on a linear axis from 0 to 4 the value 1 lands at 70 + 130 = 200.
        if (high == low)
            return left + plotWidth / 2;
        const double share = logarithmic ? std::log(value / low) / std::log(high / low)
                                         : (value - low) / (high - low);
        return left + plotWidth * share;
    };
    // SVG's y grows downwards, so 0 percent is at 260, the foot of the plot, and 100 percent at
    // 40, its top.
    const auto yAt = [&](double percent) { return top + plotHeight - plotHeight * percent / 100; };
    std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"680\" height=\"340\" "
                      "viewBox=\"0 0 680 340\" role=\"img\" aria-label=\"coverage against the "
                      "label\">";
    out += "<line class=\"axis\" x1=\"" + svgNumber(left) + "\" y1=\"" +
           svgNumber(top + plotHeight) + "\" x2=\"" + svgNumber(left + plotWidth) + "\" y2=\"" +
           svgNumber(top + plotHeight) + "\"/>";
    out += "<line class=\"axis\" x1=\"" + svgNumber(left) + "\" y1=\"" + svgNumber(top) +
           "\" x2=\"" + svgNumber(left) + "\" y2=\"" + svgNumber(top + plotHeight) + "\"/>";
    for (int percent = 0; percent <= 100; percent += 25) {
        out += svgText(left - 8, yAt(percent) + 4, std::to_string(percent),
                       "text-anchor=\"end\"");
        out += "<line class=\"grid\" x1=\"" + svgNumber(left) + "\" y1=\"" +
               svgNumber(yAt(percent)) + "\" x2=\"" + svgNumber(left + plotWidth) + "\" y2=\"" +
               svgNumber(yAt(percent)) + "\"/>";
    }
    // The ticks are the runs' own labels at their own places, not round numbers spread over the
    // axis.
    for (const ComparedRun* run : runs)
        out += svgText(xAt(*run->value), top + plotHeight + 16, run->label,
                       "text-anchor=\"middle\" class=\"tick\"");
    out += svgText(left + plotWidth / 2, top + plotHeight + 38,
                   std::string("label") + (logarithmic ? " (log scale)" : ""),
                   "text-anchor=\"middle\" class=\"axis-label\"");
    out += svgText(18, top + plotHeight / 2, "percent",
                   "transform=\"rotate(-90 18 " + svgNumber(top + plotHeight / 2) +
                       ")\" text-anchor=\"middle\" class=\"axis-label\"");
    // One line through the runs: M sets the first point and L draws on to each next one. It
    // depends on the sorting above, as unsorted runs would make the line double back. percentOf
    // chooses the quantity, so both curves share this code.
    const auto path = [&](auto percentOf, const std::string& cssClass) {
        std::string d;
        for (const ComparedRun* run : runs)
            d += (d.empty() ? "M" : " L") + svgNumber(xAt(*run->value)) + " " +
                 svgNumber(yAt(percentOf(*run)));
        return "<path class=\"curve " + cssClass + "\" d=\"" + d + "\"/>";
    };
    const auto coverage = [](const ComparedRun& run) {
        int detected = 0;
        for (const DefectDetection& d : run.defects)
            detected += d.detected();
        return run.defects.empty() ? 0.0 : 100.0 * detected / double(run.defects.size());
    };
    const bool currentRuns = comparison.method == current;
    out += path(coverage, currentRuns ? "c-current" : "c-voltage");
    // The group opened here is closed by the return at the end, after the second key has been
    // added for current runs.
    std::string legend =
        "<g class=\"legend\"><line class=\"key " + std::string(currentRuns ? "k-current" : "k-voltage") +
        "\" x1=\"70\" y1=\"16\" x2=\"88\" y2=\"16\"/>" +
        svgText(92, 20, std::string(methodNames[comparison.method]) + " coverage (% of defects)");
    if (currentRuns) {
        out += path(
            [](const ComparedRun& run) {
                // A run without vectors counts as 0 percent, which avoids dividing by zero.
                return run.vectorCount ? 100.0 * run.referenceFailures / run.vectorCount : 0.0;
            },
            "c-reference");
        legend += "<line class=\"key k-reference\" x1=\"330\" y1=\"16\" x2=\"348\" y2=\"16\"/>" +
                  svgText(352, 20, "reference cell failing (% of vectors)");
    }
    return out + legend + "</g></svg>";
}

} // namespace

Comparison readComparison(const ReportOptions& options) {
    Comparison comparison;
    comparison.circuit = options.circuit;
    comparison.saf = options.saf;
    comparison.method = options.compareMethod;
    // Taken from the same circuit and selection as each file's analysis below, because the tables
    // look up run.defects by position in this list.
    comparison.cells = testedCells(options.circuit, options.saf);
    const Circuit& circuit = circuitTable[options.circuit];
    // Each file is read on its own, with the other method's path unset, so the analysis holds that
    // one run's detections and nothing is merged between runs.
    for (const CompareRun& given : options.compare) {
        ResultPaths paths;
        (options.compareMethod == voltage ? paths.voltage : paths.current) = given.path;
        const ReportInput input = readResultFiles(options.circuit, options.saf, paths);
        const Analysis analysis = analyse(input);
        // The values follow the order of ComparedRun's fields. The closing 0 is the count of
        // reference failures, which stays 0 for voltage runs and is counted up below for current
        // ones.
        ComparedRun run{given.label, given.path, numberOf(given.label),
                        analysis.defects[options.compareMethod], analysis.vectorCount, 0};
        if (options.compareMethod == current)
            // The outputs of a current file are the reference cell's pass bit (1: pass).
            for (const std::string& text : input.results[current]->vectorTexts)
                run.referenceFailures += text.back() != '1';
        comparison.runs.push_back(std::move(run));
    }
    (void)circuit;
    return comparison;
}

// Entry m counts the defects detected by just the runs whose bits are set in m. A defect found by
// runs 0 and 2 but not by run 1 has the mask 1 + 4 = 5 and adds to regions[5]. Each defect falls
// into one region, so the entries add up to the number of tested cells.
std::vector<int> vennRegions(const Comparison& comparison) {
    // Keeps the list to 8 entries at most. With more runs it covers the first three only, and both
    // callers then leave the counts out.
    const size_t runs = std::min<size_t>(comparison.runs.size(), 3);
    std::vector<int> regions(size_t{1} << runs, 0);
    for (size_t d = 0; d < comparison.cells.size(); ++d) {
        size_t mask = 0;
        for (size_t r = 0; r < runs; ++r)
            if (comparison.runs[r].defects[d].detected())
                mask |= size_t{1} << r;
        ++regions[mask];
    }
    return regions;
}

// Picks the defects that at least one run detects and at least one does not, so a single run has
// none. The result holds positions in comparison.cells, not cell numbers; callers have to look the
// cell up.
std::vector<int> differingDefects(const Comparison& comparison) {
    std::vector<int> differing;
    for (size_t d = 0; d < comparison.cells.size(); ++d) {
        bool any = false, all = true;
        for (const ComparedRun& run : comparison.runs) {
            any = any || run.defects[d].detected();
            all = all && run.defects[d].detected();
        }
        if (any && !all)
            differing.push_back(static_cast<int>(d));
    }
    return differing;
}

// One label that is not a number is enough for false: runs labelled 1, 2 and "baseline" get no
// curve.
bool numericLabels(const Comparison& comparison) {
    return std::all_of(comparison.runs.begin(), comparison.runs.end(),
                       [](const ComparedRun& run) { return run.value.has_value(); });
}

// Puts the page together section by section: the runs, the defects, the overlap, the differences
// and, for numeric labels, the curve. Labels and paths are free text from the options, so they go
// through htmlEscape before they enter a table.
std::string comparisonHtml(const Comparison& comparison, const std::string& version) {
    const Circuit& circuit = circuitTable[comparison.circuit];
    std::string body = "<p>" + std::to_string(comparison.runs.size()) + " runs of " +
                       methodNames[comparison.method] + " testing of circuit " +
                       std::to_string(comparison.circuit) + " " + htmlEscape(circuit.name) +
                       (comparison.saf ? ", stuck-at defects only" : "") + ".</p>";
    std::string runs = "<table><thead><tr><th>label</th><th>file</th><th>vectors</th>"
                       "<th>defects detected</th>";
    if (comparison.method == current)
        runs += "<th>reference cell failing</th>";
    runs += "</tr></thead><tbody>";
    for (const ComparedRun& run : comparison.runs) {
        runs += "<tr class=\"run\"><th>" + htmlEscape(run.label) + "</th><td><code>" +
                htmlEscape(run.path) + "</code></td><td class=\"n\">" +
                std::to_string(run.vectorCount) + "</td><td class=\"n\">" + detectedShare(run) +
                "</td>";
        // Has to follow the same condition as the heading above, or the cells would no longer line
        // up with their columns.
        if (comparison.method == current)
            runs += "<td class=\"n\">" + std::to_string(run.referenceFailures) + " vectors</td>";
        runs += "</tr>";
    }
    body += pageSection("runs", "Runs", runs + "</tbody></table>");

    std::string table = "<table><thead><tr><th>defect</th><th>class</th><th>cell</th>";
    for (const ComparedRun& run : comparison.runs)
        table += "<th>" + htmlEscape(run.label) + "</th>";
    table += "</tr></thead><tbody>";
    for (size_t d = 0; d < comparison.cells.size(); ++d) {
        const int cell = comparison.cells[d];
        table += "<tr class=\"defect\"><td>" + htmlEscape(nameOf(comparison.circuit, cell)) +
                 "</td><td>" + classLabel(circuit.cells[cell].defectClass) +
                 "</td><td class=\"n\">" + std::to_string(cell) + "</td>";
        // Runs come in the same order as in the heading. The first vector is counted from 0 in the
        // data and shown from 1, and is used only where the run detects the defect.
        for (const ComparedRun& run : comparison.runs)
            table += "<td class=\"n\">" +
                     (run.defects[d].detected()
                          ? std::to_string(run.defects[d].vectors) + " (first " +
                                std::to_string(run.defects[d].first + 1) + ")"
                          : std::string("&ndash;")) +
                     "</td>";
        table += "</tr>";
    }
    body += pageSection("defects", "Per defect",
                        "<p>Vectors detecting each defect in each run, and the first (from "
                        "1); &ndash; where the run does not detect it.</p>" +
                            table + "</tbody></table>");

    const std::vector<int> regions = vennRegions(comparison);
    std::string venn;
    if (comparison.runs.size() <= 3) {
        venn = "<table><thead><tr><th>detected by</th><th>defects</th></tr></thead><tbody>";
        // Starts at 0, unlike the picture, so that the defects no run detects get a row as well.
        // Of three runs a, b and c, mask 3 gives the row "a and b only".
        for (size_t mask = 0; mask < regions.size(); ++mask) {
            std::string who;
            for (size_t r = 0; r < comparison.runs.size(); ++r)
                if (mask & (size_t{1} << r))
                    who += (who.empty() ? "" : " and ") + comparison.runs[r].label;
            // The labels were joined as they are, so the joined text is escaped here, once.
            venn += "<tr class=\"venn\"><td>" +
                    (mask == 0 ? std::string("none") : htmlEscape(who) + " only") +
                    "</td><td class=\"n\">" + std::to_string(regions[mask]) + "</td></tr>";
        }
        venn += "</tbody></table>" + vennPicture(comparison, regions);
    } else {
        venn = "<p>A Venn picture is drawn for up to three runs; see the tables.</p>";
    }
    body += pageSection("venn", "Overlap", venn);

    const std::vector<int> differing = differingDefects(comparison);
    std::string rows;
    for (int d : differing) {
        const int cell = comparison.cells[static_cast<size_t>(d)];
        std::string by, notBy;
        // Sorts each run's label into one of two lists, with a comma only if that list already has
        // an entry. For a differing defect neither list ends up empty.
        for (const ComparedRun& run : comparison.runs)
            (run.defects[static_cast<size_t>(d)].detected() ? by : notBy) +=
                (std::string((run.defects[static_cast<size_t>(d)].detected() ? by : notBy).empty()
                                 ? ""
                                 : ", ")) +
                htmlEscape(run.label);
        rows += "<tr class=\"differing\"><td>" + htmlEscape(nameOf(comparison.circuit, cell)) +
                "</td><td class=\"n\">" + std::to_string(cell) + "</td><td>" + by + "</td><td>" +
                notBy + "</td></tr>";
    }
    body += pageSection("differing", "Defects whose result differs",
                        differing.empty()
                            ? "<p>Every run detects the same defects.</p>"
                            : "<table><thead><tr><th>defect</th><th>cell</th><th>detected in"
                              "</th><th>not in</th></tr></thead><tbody>" +
                                  rows + "</tbody></table>");
    // labelCurve reads each run's value without a test of its own, so this condition has to stand
    // before it.
    if (numericLabels(comparison))
        body += pageSection("sweep", "Against the label",
                            "<p>The labels are numbers, so the runs make a sweep of a "
                            "parameter (a threshold, a supply).</p>" +
                                labelCurve(comparison));
    return htmlDocument("Comparison of " + std::to_string(comparison.runs.size()) +
                            " runs of circuit " + std::to_string(comparison.circuit) + " " +
                            circuit.name,
                        body,
                        "Written by kerbitreport " + version +
                            ". The same data: comparison.csv, comparison.json.");
}

// One row per run and defect, undetected ones included: 3 runs of 8 defects give 24 rows below the
// heading. The last field stays empty where the defect is not detected, as there is no first
// vector to name.
std::string comparisonCsv(const Comparison& comparison) {
    const Circuit& circuit = circuitTable[comparison.circuit];
    std::string out = "label,cell,name,class,detected,vectors,first\n";
    for (const ComparedRun& run : comparison.runs)
        for (size_t d = 0; d < comparison.cells.size(); ++d) {
            const int cell = comparison.cells[d];
            const DefectDetection& detection = run.defects[d];
            out += csvField(run.label) + "," + std::to_string(cell) + "," +
                   csvField(nameOf(comparison.circuit, cell)) + "," +
                   classLabel(circuit.cells[cell].defectClass) + "," +
                   (detection.detected() ? "1" : "0") + "," + std::to_string(detection.vectors) +
                   "," + (detection.detected() ? std::to_string(detection.first + 1) : "") + "\n";
        }
    return out;
}

// Written by hand, piece by piece. What does not apply is null and not left out, so the keys are
// the same in each file: value for a label that is not a number, referenceFailures for voltage,
// venn for more than three runs.
std::string comparisonJson(const Comparison& comparison, const std::string& version) {
    std::string out = "{\n\"schema\":\"kerbitreport-compare/1\",\n\"version\":" +
                      jsonString(version) + ",\n\"circuit\":" +
                      std::to_string(comparison.circuit) + ",\n\"method\":" +
                      jsonString(methodNames[comparison.method]) + ",\n\"runs\":[";
    for (size_t r = 0; r < comparison.runs.size(); ++r) {
        const ComparedRun& run = comparison.runs[r];
        out += std::string(r ? "," : "") + "\n{\"label\":" + jsonString(run.label) +
               ",\"value\":" + (run.value ? number(*run.value) : "null") +
               ",\"file\":" + jsonString(run.path) + ",\"fileBase64\":" + jsonBase64(run.path) +
               ",\"vectors\":" + std::to_string(run.vectorCount) + ",\"referenceFailures\":" +
               (comparison.method == current ? std::to_string(run.referenceFailures) : "null") +
               ",\"detected\":[";
        // The comma cannot hang on d, since undetected defects are skipped and the first one
        // written may be at a later position.
        bool first = true;
        for (size_t d = 0; d < comparison.cells.size(); ++d)
            if (run.defects[d].detected()) {
                out += (first ? "" : ",") + std::to_string(comparison.cells[d]);
                first = false;
            }
        out += "]}";
    }
    out += "\n],\n\"venn\":";
    if (comparison.runs.size() <= 3) {
        out += "[";
        const std::vector<int> regions = vennRegions(comparison);
        // The place in the array is the mask: for two runs the order is neither, the first only,
        // the second only, both.
        for (size_t mask = 0; mask < regions.size(); ++mask)
            out += (mask ? "," : "") + std::to_string(regions[mask]);
        out += "]";
    } else {
        out += "null";
    }
    out += ",\n\"differing\":[";
    const std::vector<int> differing = differingDefects(comparison);
    // Positions are turned into cell numbers here, the same numbers as in the detected lists
    // above.
    for (size_t i = 0; i < differing.size(); ++i)
        out += (i ? "," : "") + std::to_string(comparison.cells[static_cast<size_t>(differing[i])]);
    return out + "]\n}\n";
}

// The runs are read and analysed before anything is done about the output, so an error thrown
// there comes before the output set exists.
int compareReport(const ReportOptions& options, const std::string& version) {
    const Comparison comparison = readComparison(options);
    std::vector<std::string> inputs;
    for (const CompareRun& run : options.compare)
        inputs.push_back(run.path);
    // Has to come before the output set is made and committed, while the input files are still as
    // the user left them.
    refuseOutputHoldingInputs(options.output, inputs);
    OutputSet set(options.output);
    set.add("comparison.csv", comparisonCsv(comparison));
    set.add("comparison.json", comparisonJson(comparison, version));
    set.add("index.html", comparisonHtml(comparison, version));
    // Comes after all three files have been added, so an error while one of them is being built
    // leaves this step undone.
    set.commit();
    // Quiet drops this line only; the files are written either way.
    if (!options.quiet)
        std::printf("%s/index.html\n", set.folder().c_str());
    return 0;
}
