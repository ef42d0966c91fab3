/*
 * Builds the report of a lot and writes it as CSV tables and an HTML page with inline SVG plots.
 * The lot is read first, as both the tally of its result files and the optional threshold study
 * are drawn from it; the text builders then only format that data, without reading files. The
 * writer refuses an output folder inside a task folder, gathers the finished texts in an
 * OutputSet, and checks the set before committing it. The entry point at the end picks the folder,
 * runs these steps and prints the path of the page.
 */
#include "LotReport.h"

#include "Catalogue.h"
#include "CsvTables.h"
#include "FileReplace.h"
#include "LotCurrents.h"
#include "ModelParameters.h"
#include "OutputSet.h"
#include "ReportError.h"
#include "Svg.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace {

// The format must take exactly one double. snprintf cuts a text longer than 63 characters instead
// of writing past the buffer.
std::string number(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string cellName(int circuit, int cell) {
    const char* name = circuitTable[circuit].cells[cell].name;
    // A cell without a name in the catalogue is shown as "reference"; a null pointer must not
    // reach the std::string.
    return name ? name : "reference";
}

const char* className(int circuit, int cell) {
    // The catalogue's defect class is mapped to a current class first, the same mapping by which
    // the study sorts its cells, so the tables and the plots use the same names.
    return currentClassNames[currentClassOf(circuitTable[circuit].cells[cell].defectClass)];
}

bool taskComplete(const LotTask& task) {
    // A task that has not started has no chips, and must not pass as complete whatever its empty
    // campaign answers.
    return !task.chips.empty() && task.campaign.complete();
}

const char* methodName(int method) {
    return method == 0 ? "voltage" : "current";
}

// The lot's current threshold: the parameter given to every chip, else the model's default.
double lotThreshold(const LotIdentity& identity) {
    for (const auto& [name, value] : identity.pairs)
        if (name == "param.currentThreshold") {
            double threshold = 0;
            // A value that does not parse is passed over, and the model's default stands in for
            // it.
            if (parseParameterValue(value, &threshold))
                return threshold;
        }
    return ModelParameters{}.currentThreshold;
}

// --- pictures ---------------------------------------------------------------------------

struct Series {
    std::string label;
    std::string colour;
    std::vector<std::pair<double, double>> points; // x in amperes, y in percent
    bool dashed = false;
};

// A line plot over a log current axis (1e-12 A to 1 A) and a percent axis, with a legend and
// an optional marked threshold.
std::string currentPlot(const std::string& title, const std::string& yLabel,
                        const std::vector<Series>& series, std::optional<double> marked) {
    // Units of the SVG's view box. The plot area spans x 70 to 670 and y 30 to 290; the view box
    // adds 280 to the right for the legend and 60 below for the axis labels.
    const double left = 70, top = 30, width = 600, height = 260;
    const double xLow = -12, xHigh = 0;
    auto x = [&](double amperes) {
        // Currents outside the axis are drawn at its ends. The lower clamp comes before the
        // logarithm, which has no finite value for 0. Example: 1e-6 A is decade -6, so x = 70 + 6
        // / 12 * 600 = 370.
        const double decade = std::log10(std::max(amperes, 1e-12));
        return left + (std::min(decade, xHigh) - xLow) / (xHigh - xLow) * width;
    };
    // SVG's y grows downwards, so the percentage is subtracted from the bottom edge: 25 % is at 30
    // + 260 - 65 = 225.
    auto y = [&](double percent) { return top + height - percent / 100 * height; };
    std::string svg = "<svg class=\"plot\" viewBox=\"0 0 " + svgNumber(left + width + 280) + " " +
                      svgNumber(top + height + 60) + "\" role=\"img\" aria-label=\"" +
                      htmlEscape(title) + "\">\n<title>" + htmlEscape(title) + "</title>\n";
    // Seven vertical lines, two decades or 100 units apart, from 1e-12 to 1 A.
    for (int decade = -12; decade <= 0; decade += 2) {
        const double at = x(std::pow(10.0, decade));
        svg += "<line class=\"grid\" x1=\"" + svgNumber(at) + "\" y1=\"" + svgNumber(top) +
               "\" x2=\"" + svgNumber(at) + "\" y2=\"" + svgNumber(top + height) + "\"/>";
        svg +=
            svgText(at, top + height + 18, "1e" + std::to_string(decade), "text-anchor=\"middle\"");
    }
    for (int percent = 0; percent <= 100; percent += 25) {
        svg += "<line class=\"grid\" x1=\"" + svgNumber(left) + "\" y1=\"" + svgNumber(y(percent)) +
               "\" x2=\"" + svgNumber(left + width) + "\" y2=\"" + svgNumber(y(percent)) + "\"/>";
        svg += svgText(left - 8, y(percent) + 4, std::to_string(percent) + " %",
                       "text-anchor=\"end\"");
    }
    svg += svgText(left + width / 2, top + height + 40, "supply current (A), logarithmic",
                   "text-anchor=\"middle\"");
    // The label is turned about its own anchor point, so the point in rotate() has to match the
    // position given to svgText.
    svg += svgText(18, top + height / 2, yLabel,
                   "text-anchor=\"middle\" transform=\"rotate(-90 18 " +
                       svgNumber(top + height / 2) + ")\"");
    if (marked) {
        svg += "<line class=\"mark\" x1=\"" + svgNumber(x(*marked)) + "\" y1=\"" + svgNumber(top) +
               "\" x2=\"" + svgNumber(x(*marked)) + "\" y2=\"" + svgNumber(top + height) +
               "\"><title>the lot's threshold " + number("%g", *marked) + " A</title></line>";
    }
    // One row of 20 units per series, in the order of the series, starting level with the top of
    // the plot.
    double legendY = top + 10;
    for (const Series& line : series) {
        std::string path;
        // The first point becomes a move (M) and each later one a line (L), so the points must
        // come in order along the axis.
        for (const auto& [amperes, percent] : line.points)
            path +=
                (path.empty() ? "M" : " L") + svgNumber(x(amperes)) + " " + svgNumber(y(percent));
        svg += "\n<path fill=\"none\" stroke=\"" + line.colour + "\" stroke-width=\"2\"" +
               (line.dashed ? " stroke-dasharray=\"6 3\"" : "") + " d=\"" + path + "\"><title>" +
               htmlEscape(line.label) + "</title></path>";
        svg += "<line x1=\"" + svgNumber(left + width + 15) + "\" y1=\"" + svgNumber(legendY) +
               "\" x2=\"" + svgNumber(left + width + 40) + "\" y2=\"" + svgNumber(legendY) +
               "\" stroke=\"" + line.colour + "\" stroke-width=\"2\"" +
               (line.dashed ? " stroke-dasharray=\"6 3\"" : "") + "/>";
        svg += svgText(left + width + 46, legendY + 4, line.label);
        legendY += 20;
    }
    return svg + "\n</svg>\n";
}

// Okabe-Ito colours, distinct under the common colour-vision deficiencies; the reference
// cells in black.
const std::array<const char*, 4> classColours = {"#000000", "#E69F00", "#0072B2", "#009E73"};

std::string studySection(const ThresholdStudy& study, double threshold) {
    const std::vector<double>& thresholds = studyThresholds();
    std::vector<Series> distribution;
    for (int c = 0; c < 4; ++c) {
        // A class without cells has no share to draw; skipping it also avoids dividing by zero
        // below.
        if (study.cells[c] == 0)
            continue;
        Series line{std::string(currentClassNames[c]) + " (" + std::to_string(study.cells[c]) +
                        " cells)",
                    classColours[c],
                    {},
                    c == 0};
        // failing[c][k] belongs to thresholds[k]. With 30 of 120 cells failing there, the point is
        // at 25 %.
        for (std::size_t k = 0; k < thresholds.size(); ++k)
            line.points.emplace_back(thresholds[k],
                                     100.0 * double(study.failing[c][k]) / double(study.cells[c]));
        distribution.push_back(line);
    }
    // The two curves have different bases: escapes are a share of the defective cells, overkill a
    // share of the reference cells. Either curve stays without points when its base is empty.
    Series escapes{"escapes: defective cells passing", "#D55E00", {}};
    Series overkill{"overkill: reference cells failing", "#000000", {}, true};
    for (std::size_t k = 0; k < thresholds.size(); ++k) {
        if (study.defectiveCells())
            escapes.points.emplace_back(thresholds[k], 100.0 * double(study.escapes(k)) /
                                                           double(study.defectiveCells()));
        if (study.cells[referenceClass])
            overkill.points.emplace_back(thresholds[k], 100.0 * double(study.overkill(k)) /
                                                            double(study.cells[referenceClass]));
    }
    std::string html = "<h2>Threshold study</h2>\n<p>From the analog traces of " +
                       std::to_string(study.traceFiles) + " files (" +
                       std::to_string(study.traceLines) + " answers) of " +
                       std::to_string(study.chips) +
                       " chips. Each cell of each chip counts once, with the largest supply "
                       "current it drew over the vectors it answered; it fails the current test "
                       "at a threshold its current reaches. The lot's threshold (" +
                       number("%g", threshold) + " A) is the grey line.</p>\n";
    html += "<figure>" +
            currentPlot("Cells whose largest current reaches each value, per class",
                        "cells at or above (%)", distribution, threshold) +
            "<figcaption>The supply current over the lot, per class: the share of the class's "
            "cells whose largest current reaches the value on the axis (one minus its "
            "cumulative distribution).</figcaption></figure>\n";
    html += "<figure>" +
            currentPlot("Escapes and overkill against the threshold", "share of cells (%)",
                        {escapes, overkill}, threshold) +
            "<figcaption>Escapes: defective cells that pass the current test at the threshold; "
            "overkill: reference cells that fail it.</figcaption></figure>\n";
    html += "<table><caption>Escapes and overkill at each decade (threshold.csv: eight "
            "thresholds a decade)</caption>\n<tr><th>threshold (A)</th><th>escapes</th>"
            "<th>of defective cells</th><th>overkill</th><th>of reference cells</th></tr>\n";
    // The step of 8 matches the eight thresholds a decade, giving one row per decade. It has to
    // change along with the spacing of studyThresholds().
    for (std::size_t k = 0; k < thresholds.size(); k += 8) {
        // The share columns show the Wilson interval and not the plain share, which can be worked
        // out from the counts beside it.
        const ShareInterval e = wilsonInterval(study.escapes(k), study.defectiveCells());
        const ShareInterval o = wilsonInterval(study.overkill(k), study.cells[referenceClass]);
        html += "<tr><td>" + number("%g", thresholds[k]) + "</td><td>" +
                std::to_string(study.escapes(k)) + " of " + std::to_string(study.defectiveCells()) +
                "</td><td>" + number("%.2f", 100 * e.low) + "&ndash;" +
                number("%.2f", 100 * e.high) + " %</td><td>" + std::to_string(study.overkill(k)) +
                " of " + std::to_string(study.cells[referenceClass]) + "</td><td>" +
                number("%.2f", 100 * o.low) + "&ndash;" + number("%.2f", 100 * o.high) +
                " %</td></tr>\n";
    }
    return html + "</table>\n";
}

// --- files --------------------------------------------------------------------------------

std::string realPath(const std::string& path) {
    char resolved[PATH_MAX];
    // Links are resolved, so two spellings of one folder compare equal. The slash at the end keeps
    // "task-1/" from being a prefix of "task-12/". A path that cannot be resolved gives an empty
    // string.
    return realpath(path.c_str(), resolved) ? std::string(resolved) + "/" : std::string();
}

} // namespace

// The tally's results are indices into report.lot, so the two belong together: changing the lot's
// tasks or chips afterwards would make them point elsewhere.
LotReport makeLotReport(const std::string& lotPath, const std::string& version) {
    LotReport report;
    report.version = version;
    report.lot = readLot(lotPath);
    report.tally = tallyLot(report.lot);
    report.study = readLotCurrents(report.lot);
    return report;
}

std::string lotDefectsCsv(const LotReport& report) {
    std::string csv = "circuit,cell,name,class,selection,method,chips,detecting,share,wilson_low,"
                      "wilson_high\n";
    // One row per entry of the tally, in its order. Each entry has at least one chip, which makes
    // the division for the share valid.
    for (const LotDefect& d : report.tally.defects) {
        const ShareInterval interval = wilsonInterval(d.detecting, d.chips);
        csv += std::to_string(d.circuit) + "," + std::to_string(d.cell) + "," +
               csvField(cellName(d.circuit, d.cell)) + "," + className(d.circuit, d.cell) + "," +
               (d.saf ? "saf" : "all") + "," + methodName(d.method) + "," +
               std::to_string(d.chips) + "," + std::to_string(d.detecting) + "," +
               number("%.6f", double(d.detecting) / double(d.chips)) + "," +
               number("%.6f", interval.low) + "," + number("%.6f", interval.high) + "\n";
    }
    return csv;
}

std::string lotChipsCsv(const LotReport& report) {
    std::string csv = "chip,task,name,circuit,selection,method,tested,detected\n";
    // One row per chip and job. r.chip indexes both task.chips, for the number in the lot, and
    // campaign.chips, for the name; readLot fills the two in step.
    for (const LotChipResult& r : report.tally.results) {
        const LotTask& task = report.lot.tasks[r.task];
        const CampaignJob& job = task.campaign.plan[r.job];
        csv += std::to_string(task.chips[r.chip].number) + "," + csvField(task.name) + "," +
               csvField(task.campaign.chips[r.chip].name) + "," + std::to_string(job.circuit) +
               "," + (job.saf ? "saf" : "all") + "," + methodName(job.method) + "," +
               std::to_string(r.tested) + "," + std::to_string(r.detected) + "\n";
    }
    return csv;
}

std::string thresholdCsv(const ThresholdStudy& study) {
    std::string csv = "threshold_A";
    // Two columns per class name, while the rows below write two for each of four classes; the two
    // loops must agree or the columns shift.
    for (const char* name : currentClassNames)
        csv += std::string(",") + name + "_cells," + name + "_failing";
    csv += ",escapes,escape_share,overkill,overkill_share\n";
    const std::vector<double>& thresholds = studyThresholds();
    for (std::size_t k = 0; k < thresholds.size(); ++k) {
        csv += number("%.6g", thresholds[k]);
        for (int c = 0; c < 4; ++c)
            csv += "," + std::to_string(study.cells[c]) + "," + std::to_string(study.failing[c][k]);
        // Kept as doubles both for the division and as the test for an empty group.
        const double defective = double(study.defectiveCells());
        const double reference = double(study.cells[referenceClass]);
        // A group without cells leaves its share field empty, as 0 / 0 has no value; the commas
        // stay, so each row keeps its number of columns.
        csv += "," + std::to_string(study.escapes(k)) + "," +
               (defective ? number("%.6f", double(study.escapes(k)) / defective) : "") + "," +
               std::to_string(study.overkill(k)) + "," +
               (reference ? number("%.6f", double(study.overkill(k)) / reference) : "") + "\n";
    }
    return csv;
}

std::string lotPage(const LotReport& report) {
    const Lot& lot = report.lot;
    std::size_t complete = 0;
    // Started at the opposite ends, so the first chip replaces both. Without a chip they would be
    // meaningless, which is why the number range is printed only when the lot has chips.
    uint64_t lowest = UINT64_MAX, highest = 0;
    for (const LotTask& task : lot.tasks) {
        // The bool adds 1 for a complete task and 0 for another.
        complete += taskComplete(task);
        for (const LotChip& chip : task.chips) {
            lowest = std::min(lowest, chip.number);
            highest = std::max(highest, chip.number);
        }
    }
    const std::string identity = htmlEscape(lotIdentityText(lot.identity));
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<title>Kerbit lot " +
        htmlEscape(lot.identity.seed) +
        "</title>\n<style>\nbody{font-family:sans-serif;margin:1.5em;max-width:72em}"
        "table{border-collapse:collapse;margin:1em 0}td,th{border:1px solid #bbb;padding:2px "
        "6px;text-align:right}th{background:#eee}td.l,th.l{text-align:left}"
        "svg.plot{width:100%;max-width:50em;font-size:12px}.grid{stroke:#ddd}"
        ".mark{stroke:#999;stroke-width:2}figure{margin:1em 0}"
        "@media print{body{margin:0}}\n</style>\n</head>\n<body>\n<h1>Kerbit lot: " +
        htmlEscape(lot.path) + "</h1>\n";
    html += "<p>Chips of one lot: " + identity + ". " + std::to_string(lot.chipCount()) + " chips";
    // The numbers need not be contiguous: a lot holding chips 2, 3 and 9 reads "3 chips (numbers 2
    // to 9)".
    if (lot.chipCount())
        html += " (numbers " + std::to_string(lowest) + " to " + std::to_string(highest) + ")";
    html += " in " + std::to_string(lot.tasks.size()) +
            (lot.tasks.size() == 1 ? " task folder, " : " task folders, ") +
            std::to_string(complete) + (lot.tasks.size() == 1 ? " of it" : " of them") +
            " complete; " + std::to_string(report.tally.files) +
            " result files. A chip is named by the lot's "
            "seed and its number, and its draw depends on nothing else.</p>\n";
    // Tasks not yet started are named here too, since taskComplete asks for chips.
    std::vector<std::string> incomplete;
    for (const LotTask& task : lot.tasks)
        if (!taskComplete(task))
            incomplete.push_back(task.name);
    if (!incomplete.empty()) {
        html += "<p><strong>Not complete:</strong> ";
        for (std::size_t k = 0; k < incomplete.size(); ++k)
            html += (k ? ", " : "") + htmlEscape(incomplete[k]);
        html += ". Each share below counts the chips whose result for it is there.</p>\n";
    }

    // Per circuit and method: how the defects fare over the chips.
    html += "<h2>Per circuit</h2>\n<table><tr><th class=\"l\">circuit</th><th>method</th>"
            "<th>defects</th><th>chips</th><th>detected on every chip</th><th>on some</th>"
            "<th>on none</th><th>mean share of chips</th></tr>\n";
    // The five counts are defects, most chips, detected on every chip, on some, on none. The map's
    // key order also sets the order of the table's rows.
    std::map<std::tuple<int, bool, int>, std::array<uint64_t, 5>> perCircuit;
    for (const LotDefect& d : report.tally.defects) {
        auto& row = perCircuit[{d.circuit, d.saf, d.method}];
        row[0] += 1;
        // Defects of one group can have been tested on different numbers of chips while a lot is
        // still running, so the column shows the largest.
        row[1] = std::max<uint64_t>(row[1], d.chips);
        // As chips is above 0, exactly one of these three conditions holds for a defect, and the
        // three columns add up to the first.
        row[2] += d.detecting == d.chips;
        row[3] += d.detecting > 0 && d.detecting < d.chips;
        row[4] += d.detecting == 0;
    }
    // Each defect weighs the same in the mean, however many chips tested it: 3 of 4 and 1 of 2
    // give (0.75 + 0.5) / 2, shown as 62.5 %, not 4 of 6.
    std::map<std::tuple<int, bool, int>, double> shareSum;
    for (const LotDefect& d : report.tally.defects)
        shareSum[{d.circuit, d.saf, d.method}] += double(d.detecting) / double(d.chips);
    // A row exists only because a defect created it, so row[0] is at least 1 and can be divided
    // by.
    for (const auto& [key, row] : perCircuit) {
        const auto [circuit, saf, method] = key;
        html += "<tr><td class=\"l\">" + std::to_string(circuit) + " " +
                htmlEscape(circuitTable[circuit].name) + (saf ? " (stuck-at only)" : "") +
                "</td><td>" + methodName(method) + "</td><td>" + std::to_string(row[0]) +
                "</td><td>" + std::to_string(row[1]) + "</td><td>" + std::to_string(row[2]) +
                "</td><td>" + std::to_string(row[3]) + "</td><td>" + std::to_string(row[4]) +
                "</td><td>" + number("%.1f", 100 * shareSum[key] / double(row[0])) +
                " %</td></tr>\n";
    }
    html += "</table>\n";

    // The section is left out when the lot has no traces. The threshold only places the grey line
    // and its text; the study's counts do not depend on it.
    if (report.study)
        html += studySection(*report.study, lotThreshold(lot.identity));

    // Per defect and method: the share of chips with its 95 % Wilson interval.
    html += "<h2>Per defect</h2>\n<p>The share of chips on which some vector detects the "
            "defect, with its 95 % Wilson score interval. All of it in lot-defects.csv; each "
            "chip's coverage in lot-chips.csv.</p>\n<table><tr><th class=\"l\">circuit</th>"
            "<th>cell</th><th class=\"l\">defect</th><th class=\"l\">class</th>"
            "<th>method</th><th>chips detecting</th><th>share</th><th>95 % interval</th>"
            "</tr>\n";
    // The same rows and intervals as lot-defects.csv, but in percent with one decimal: 2 of 3
    // chips is 66.7 % here and 0.666667 there.
    for (const LotDefect& d : report.tally.defects) {
        const ShareInterval interval = wilsonInterval(d.detecting, d.chips);
        html += "<tr><td class=\"l\">" + std::to_string(d.circuit) + (d.saf ? " saf" : "") +
                "</td><td>" + std::to_string(d.cell) + "</td><td class=\"l\">" +
                htmlEscape(cellName(d.circuit, d.cell)) + "</td><td class=\"l\">" +
                className(d.circuit, d.cell) + "</td><td>" + methodName(d.method) + "</td><td>" +
                std::to_string(d.detecting) + " of " + std::to_string(d.chips) + "</td><td>" +
                number("%.1f", 100.0 * d.detecting / d.chips) + " %</td><td>" +
                number("%.1f", 100 * interval.low) + "&ndash;" +
                number("%.1f", 100 * interval.high) + " %</td></tr>\n";
    }
    html += "</table>\n<p>kerbitreport " + htmlEscape(report.version) + "</p>\n</body>\n</html>\n";
    return html;
}

std::string writeLotReport(const LotReport& report, const std::string& folder) {
    const std::string output = realPath(folder);
    for (const LotTask& task : report.lot.tasks) {
        const std::string inside = realPath(report.lot.path + "/" + task.name);
        // Writing into a task folder would mix report files with a campaign's own. An empty
        // `inside` has to be tested for, as every string starts with the empty one.
        if (!output.empty() && !inside.empty() && output.starts_with(inside))
            throw ReportError("the output folder '" + folder + "' lies in the task folder '" +
                              report.lot.path + "/" + task.name +
                              "' of the lot: give another --output");
    }
    // The texts are all built before the commit, so an exception while formatting one of them
    // leaves the commit undone.
    OutputSet set(folder);
    set.add("lot-defects.csv", lotDefectsCsv(report));
    set.add("lot-chips.csv", lotChipsCsv(report));
    // Without a study the file is marked for removal, so that a threshold.csv from an earlier
    // report does not stay beside a page that has no such section.
    if (report.study)
        set.add("threshold.csv", thresholdCsv(*report.study));
    else
        set.removeOnCommit("threshold.csv");
    set.add("index.html", lotPage(report));
    set.check();
    set.commit();
    // The folder is returned as the caller spelled it, not resolved, with a slash added only if it
    // has none.
    return (folder.ends_with('/') ? folder : folder + "/") + "index.html";
}

int lotReport(const ReportOptions& options, const std::string& version) {
    // By default the report goes into the lot folder itself, beside the tasks; "reports" does not
    // match the task-T names, so a later run does not take it for a task. options.campaign must be
    // set before this is called.
    const std::string output =
        options.outputGiven ? options.output : *options.campaign + "/reports";
    // Progress goes to stderr, and only when that is a terminal, so logs stay free of it and
    // stdout carries nothing but the path of the page.
    if (!options.quiet && isatty(STDERR_FILENO))
        std::fprintf(stderr, "kerbitreport: merging the lot %s\n", options.campaign->c_str());
    // Errors are not caught here: a ReportError from reading or writing passes to the caller, and
    // 0 is returned only after the report is written.
    const LotReport report = makeLotReport(*options.campaign, version);
    const std::string page = writeLotReport(report, output);
    if (!options.quiet)
        std::printf("%s\n", page.c_str());
    return 0;
}
