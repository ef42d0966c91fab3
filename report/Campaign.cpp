/*
 * Sums up a test campaign over its chips and circuits as an index page, a CSV table and a set of
 * single reports. First campaignReport divides the planned jobs into finished inputs and missing
 * ones, then makes a report for each chip and circuit with a finished job and keeps a ChipCircuit
 * summary of it. The index page and the CSV are built from these summaries after the loop. A
 * method without results stays distinct from one that detected nothing: its entry in the summary
 * is unset, its per-chip state is -1, and the CSV has no rows for it.
 */
#include "Campaign.h"

#include "Catalogue.h"
#include "CsvTables.h"
#include "HtmlPage.h"
#include "OutputSet.h"
#include "Report.h"
#include "ReportError.h"
#include "ReportFiles.h"
#include "SolverProgress.h"
#include "Svg.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

namespace {

// Pads to two digits, so circuit 7 gives c07 and 11 gives c11, and folders sort by number up to
// 99.
std::string circuitFolder(int circuit) {
    char name[16];
    std::snprintf(name, sizeof name, "c%02d", circuit);
    return name;
}

// Keeps the order in which circuits first appear in the plan: jobs on circuits 11, 4, 11 give {11,
// 4}. The report loop, the link columns and the order of defects in the lot map all follow it.
std::vector<int> planCircuits(const CampaignContents& campaign) {
    std::vector<int> circuits;
    for (const CampaignJob& job : campaign.plan)
        if (std::find(circuits.begin(), circuits.end(), job.circuit) == circuits.end())
            circuits.push_back(job.circuit);
    return circuits;
}

// The result is HTML, since an empty whole gives an entity, so it must not be escaped again. 7 of
// 9 gives "77.8 %".
std::string percent(int part, int whole) {
    if (whole == 0)
        return "&ndash;";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %%", 100.0 * part / whole);
    return text;
}

// Text goes in as it is, because some callers pass markup such as links and code elements. Names
// from the campaign or the catalogue have to be escaped by the caller.
std::string td(const std::string& text, bool number = false) {
    return std::string(number ? "<td class=\"n\">" : "<td>") + text + "</td>";
}

// The catalogue may hold a null name, which must not reach the std::string built by the callers.
const char* defectName(int circuit, int cell) {
    const char* name = circuitTable[circuit].cells[cell].name;
    return name ? name : "reference cell";
}

int classOf(int circuit, int cell) {
    return circuitTable[circuit].cells[cell].defectClass;
}

// The split of each class over every chip and circuit where both methods were measured.
std::string classSplit(const CampaignResults& results) {
    // Keyed by label, so class values that share a label are summed into one row here.
    std::map<std::string, Split> classes;
    int measured = 0;
    for (const ChipCircuit& report : results.reports) {
        // With one method missing, its undetected defects could not be told from unmeasured ones,
        // and the defects found by the other would wrongly swell that method's "only" column.
        if (!report.detections[voltage] || !report.detections[current])
            continue;
        ++measured;
        for (size_t d = 0; d < report.cells.size(); ++d)
            classes[classLabel(classOf(report.circuit, report.cells[d]))].add(
                (*report.detections[voltage])[d].detected(),
                (*report.detections[current])[d].detected());
    }
    if (measured == 0)
        return "<p>No circuit of any chip was measured by both methods, so there is no split "
               "(the methods not measured are absent, not zero).</p>";
    std::string out = "<p>Defects of every circuit measured by both methods, counted once per "
                      "chip.</p><table><thead><tr><th>class</th><th>voltage only</th>"
                      "<th>current only</th><th>both</th><th>neither</th><th>total</th></tr>"
                      "</thead><tbody>";
    // The fixed list sets the row order, which the map would otherwise make alphabetical. A class
    // with no defects gets no row, and the "reference" label is not printed.
    for (const char* label : {"stuck-at", "short", "open"}) {
        const auto found = classes.find(label);
        if (found == classes.end())
            continue;
        const Split& s = found->second;
        out += "<tr class=\"class-split\"><th>" + std::string(label) + "</th>" +
               td(std::to_string(s.voltageOnly), true) + td(std::to_string(s.currentOnly), true) +
               td(std::to_string(s.both), true) + td(std::to_string(s.neither), true) +
               td(std::to_string(s.total()), true) + "</tr>";
    }
    return out + "</tbody></table>";
}

std::string coveragePerChip(const CampaignResults& results) {
    std::string out = "<table><thead><tr><th>chip</th><th>board</th><th>voltage</th>"
                      "<th>current</th><th>either</th></tr></thead><tbody>";
    for (size_t c = 0; c < results.campaign.chips.size(); ++c) {
        // Tested counts are kept per method because a chip may have run one method on fewer
        // circuits. With two circuits of 9 cells, both measured by voltage and one by current, the
        // denominators are 18 for voltage, 9 for current and 18 for either.
        std::array<int, 2> detected{}, tested{};
        std::array<bool, 2> any{};
        int either = 0, testedEither = 0;
        for (const ChipCircuit& report : results.reports) {
            if (report.chip != c)
                continue;
            for (size_t d = 0; d < report.cells.size(); ++d) {
                bool found = false;
                for (Method method : methods)
                    if (report.detections[method]) {
                        any[method] = true;
                        ++tested[method];
                        const bool hit = (*report.detections[method])[d].detected();
                        detected[method] += hit;
                        found = found || hit;
                    }
                // Counted once per cell, outside the method loop, so a defect measured by both
                // methods does not count twice in the "either" column.
                ++testedEither;
                either += found;
            }
        }
        const CampaignChip& chip = results.campaign.chips[c];
        out += "<tr class=\"chip-coverage\"><th>" + htmlEscape(chip.name) + "</th>" +
               td("<code>" + htmlEscape(chip.boardPath) + "</code>");
        for (Method method : methods)
            out += td(any[method] ? std::to_string(detected[method]) + " / " +
                                        std::to_string(tested[method]) + " (" +
                                        percent(detected[method], tested[method]) + ")"
                                  : "absent",
                      true);
        out += td(std::to_string(either) + " / " + std::to_string(testedEither) + " (" +
                      percent(either, testedEither) + ")",
                  true) +
               "</tr>";
    }
    return out + "</tbody></table>";
}

// Per circuit and cell: which chips detect it, per method.
struct DefectAcrossChips {
    int circuit;
    int cell;
    // Indexed by method, then by the chip's position in campaign.chips, so both lists are as long
    // as that vector.
    std::array<std::vector<int>, 2> state; // per chip: -1 absent, 0 no, 1 yes
};

std::vector<DefectAcrossChips> acrossChips(const CampaignResults& results) {
    std::map<std::pair<int, int>, DefectAcrossChips> byDefect;
    const size_t chips = results.campaign.chips.size();
    for (const ChipCircuit& report : results.reports)
        for (size_t d = 0; d < report.cells.size(); ++d) {
            // The key joins the reports of different chips: the first report holding a circuit and
            // cell creates the entry, and later ones fill in their own chip's place.
            auto [at, added] = byDefect.try_emplace({report.circuit, report.cells[d]});
            if (added) {
                at->second.circuit = report.circuit;
                at->second.cell = report.cells[d];
                // All chips start as absent, so a chip without a report for this circuit, or
                // without this method, keeps -1 and is not taken for a miss.
                for (Method method : methods)
                    at->second.state[method].assign(chips, -1);
            }
            for (Method method : methods)
                if (report.detections[method])
                    at->second.state[method][report.chip] =
                        (*report.detections[method])[d].detected() ? 1 : 0;
        }
    // Plan order of circuits, then cell order.
    std::vector<DefectAcrossChips> list;
    // The map is sorted by circuit number and then cell, so the outer loop restores plan order
    // while the inner one keeps cells ascending within a circuit.
    for (int circuit : planCircuits(results.campaign))
        for (auto& [key, defect] : byDefect)
            if (key.first == circuit)
                list.push_back(defect);
    return list;
}

// Returns the detecting chips and the measured chips. Adding the state works because a measured
// one is 0 or 1: {1, 0, -1, 1} gives {2, 3}.
std::pair<int, int> shareOf(const std::vector<int>& state) {
    int yes = 0, measured = 0;
    for (int s : state)
        if (s >= 0) {
            ++measured;
            yes += s;
        }
    return {yes, measured};
}

std::string lotMap(const CampaignResults& results, const std::vector<DefectAcrossChips>& defects) {
    const auto& chips = results.campaign.chips;
    // Units of the SVG: a square grid step, the margin for defect names and the one for chip
    // names. With 20 chips and 40 defects the drawing is 190 + 240 + 150 + 20 = 600 wide and 90 +
    // 480 + 20 = 590 high.
    const double mark = 12, left = 190, top = 90;
    const double shareWidth = 150;
    const double width = left + static_cast<double>(chips.size()) * mark + shareWidth + 20;
    const double height = top + static_cast<double>(defects.size()) * mark + 20;
    std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + svgNumber(width) +
                      "\" height=\"" + svgNumber(height) + "\" viewBox=\"0 0 " +
                      svgNumber(width) + " " + svgNumber(height) +
                      "\" role=\"img\" aria-label=\"lot map\">";
    out += svgLegend(left, 16,
                     {{voltageOnlyColour.cssClass, "voltage only"},
                      {currentOnlyColour.cssClass, "current only"},
                      {bothColour.cssClass, "both"},
                      {"s-neither", "neither"},
                      {"s-untested", "not measured"}});
    out += svgText(left + static_cast<double>(chips.size()) * mark / 2, 40, "chips",
                   "text-anchor=\"middle\" class=\"axis-label\"");
    for (size_t c = 0; c < chips.size(); ++c) {
        // The same point serves as text position and as centre of rotation, so the name turns in
        // place and runs upwards from just above its column.
        const double x = left + static_cast<double>(c) * mark + mark / 2 + 4, y = top - 6;
        out += svgText(x, y, chips[c].name,
                       "transform=\"rotate(-90 " + svgNumber(x) + " " + svgNumber(y) +
                           ")\" class=\"tick\"");
    }
    const double shareX = left + static_cast<double>(chips.size()) * mark + 10;
    out += svgText(shareX, top - 6, "share of chips: V, I", "class=\"tick\"");
    for (size_t d = 0; d < defects.size(); ++d) {
        const DefectAcrossChips& defect = defects[d];
        const double y = top + static_cast<double>(d) * mark;
        const std::string name = "c" + std::to_string(defect.circuit) + " " +
                                 defectName(defect.circuit, defect.cell);
        out += svgText(left - 6, y + 9.5, name, "text-anchor=\"end\" class=\"tick\"");
        for (size_t c = 0; c < chips.size(); ++c) {
            const int v = defect.state[voltage][c], i = defect.state[current][c];
            std::string cssClass;
            if (v < 0 && i < 0) {
                cssClass = "s-untested";
            } else {
                // An absent method is passed as not detecting, so a chip where voltage detects and
                // current is absent gets the colour it would have if current had missed. The
                // tooltip below still tells the two apart.
                const StatusColour& colour = statusColour(v == 1, i == 1);
                // Compares addresses, not contents, so colour must stay a reference. A copy of the
                // returned object would never match neitherColour.
                cssClass = &colour == &neitherColour ? "s-neither" : colour.cssClass;
            }
            // One unit less than the grid step leaves a gap between neighbouring marks.
            out += svgRect(left + static_cast<double>(c) * mark, y, mark - 1, mark - 1,
                           "lot " + cssClass,
                           name + " on " + chips[c].name + ": voltage " +
                               (v < 0 ? "absent" : v ? "detects" : "does not detect") +
                               ", current " +
                               (i < 0 ? "absent" : i ? "detects" : "does not detect"));
        }
        std::string share;
        for (Method method : methods) {
            // The share is taken over measured chips, and the check on measured also prevents a
            // division by zero. Integer division cuts the fraction off: 2 of 3 shows as 66 %.
            const auto [yes, measured] = shareOf(defect.state[method]);
            share += (method == voltage ? "" : ", ") +
                     (measured ? std::to_string(100 * yes / measured) + " %" : std::string("-"));
        }
        out += svgText(shareX, y + 9.5, share, "class=\"tick\"");
    }
    return out + "</svg>";
}

std::string differingDefects(const CampaignResults& results,
                             const std::vector<DefectAcrossChips>& defects) {
    std::string rows;
    for (const DefectAcrossChips& defect : defects)
        for (Method method : methods) {
            const auto [yes, measured] = shareOf(defect.state[method]);
            // Leaves out defects on which the measured chips agree. No measurement at all gives 0
            // and 0 and is dropped too, so a row names at least one chip on either side. Methods
            // are judged separately, so one defect can fill two rows.
            if (yes == 0 || yes == measured)
                continue;
            std::string detecting, missing;
            for (size_t c = 0; c < results.campaign.chips.size(); ++c) {
                // An absent chip also selects the missing list here, but the state check below
                // keeps its name from being added.
                std::string& list = defect.state[method][c] == 1 ? detecting : missing;
                if (defect.state[method][c] >= 0)
                    list += (list.empty() ? "" : ", ") + htmlEscape(results.campaign.chips[c].name);
            }
            rows += "<tr class=\"differs\">" + td(std::to_string(defect.circuit), true) +
                    td(htmlEscape(defectName(defect.circuit, defect.cell))) +
                    td(std::to_string(defect.cell), true) +
                    td(classLabel(classOf(defect.circuit, defect.cell))) + td(methodNames[method]) +
                    td(std::to_string(yes) + " / " + std::to_string(measured), true) +
                    td(detecting) + td(missing) + "</tr>";
        }
    if (rows.empty())
        return "<p>Every defect fares alike on every chip that measured it.</p>";
    return "<table><thead><tr><th>circuit</th><th>defect</th><th>cell</th><th>class</th>"
           "<th>method</th><th>chips detecting</th><th>detected on</th><th>missed on</th>"
           "</tr></thead><tbody>" +
           rows + "</tbody></table>";
}

std::string reportLinks(const CampaignResults& results) {
    std::string out = "<table><thead><tr><th>chip</th>";
    const std::vector<int> circuits = planCircuits(results.campaign);
    for (int circuit : circuits)
        out += "<th>" + std::to_string(circuit) + " " + htmlEscape(circuitTable[circuit].name) +
               "</th>";
    out += "</tr></thead><tbody>";
    for (size_t c = 0; c < results.campaign.chips.size(); ++c) {
        out += "<tr><th>" + htmlEscape(results.campaign.chips[c].name) + "</th>";
        for (int circuit : circuits) {
            // A circuit with no finished job on this chip has no report, and the cell then shows a
            // dash instead of a link.
            const auto found =
                std::find_if(results.reports.begin(), results.reports.end(),
                             [&](const ChipCircuit& r) { return r.chip == c && r.circuit == circuit; });
            out += found == results.reports.end()
                       ? td("&ndash;")
                       : td("<a href=\"" + htmlEscape(found->reportPage) + "\">report</a>");
        }
        out += "</tr>";
    }
    return out + "</tbody></table>";
}

} // namespace

std::string campaignPage(const CampaignResults& results, const std::string& version) {
    // Computed once and handed to both the lot map and the table of differing defects, so the two
    // list defects in the same order.
    const std::vector<DefectAcrossChips> defects = acrossChips(results);
    const CampaignContents& campaign = results.campaign;
    std::string body;
    body += "<p>" + std::to_string(campaign.chips.size()) +
            (campaign.pool ? " pool of boards known to be alike" : " chip(s)") + ", " +
            std::to_string(campaign.plan.size()) + " job(s) in the plan. ";
    // Reading front() is valid because the empty case is handled first. Just the first missing job
    // is named, with dots when there are more.
    body += results.missing.empty()
                ? "The campaign is complete.</p>"
                : "<strong>Not complete:</strong> " + std::to_string(results.missing.size()) +
                      " job(s) have no result yet (" +
                      htmlEscape(results.missing.front()) +
                      (results.missing.size() > 1 ? ", ..." : "") +
                      "); they are absent below, not counted as undetected.</p>";
    body += pageSection("split", "Voltage against current, per defect class",
                        classSplit(results));
    body += pageSection("chips", "Coverage per chip",
                        "<p>Defects detected over defects tested, over every circuit the chip "
                        "ran; a method without results is absent.</p>" +
                            coveragePerChip(results));
    body += pageSection("lot", "Lot map",
                        "<p>Each defect of each circuit by chip, coloured by the methods that "
                        "detect it there, with the share of the chips that measured it which "
                        "detect it (voltage, current).</p>" +
                            lotMap(results, defects));
    body += pageSection("differs", "Defects whose detection differs across chips",
                        differingDefects(results, defects));
    body += pageSection("reports", "Reports per chip and circuit", reportLinks(results));
    return htmlDocument("Kerbit campaign " + campaign.folder, body,
                        "Written by kerbitreport " + version +
                            ". The same data: detections.csv.");
}

std::string detectionsCsv(const CampaignResults& results) {
    std::string out =
        "chip,circuit,cell,name,class,method,detected,vectors_detecting,first_vector\n";
    for (const ChipCircuit& report : results.reports)
        for (Method method : methods) {
            // Skipping keeps unmeasured defects out of the table, so detected = 0 means that the
            // method was run and did not find the defect.
            if (!report.detections[method])
                continue;
            for (size_t d = 0; d < report.cells.size(); ++d) {
                const DefectDetection& detection = (*report.detections[method])[d];
                // Vectors are counted from 1 in the file though first is an index from 0, and the
                // field stays empty when nothing was detected. A row {0, 1, 1, 0} ends in 1,2,2:
                // detected, by two vectors, the first being number 2.
                out += csvField(results.campaign.chips[report.chip].name) + "," +
                       std::to_string(report.circuit) + "," + std::to_string(report.cells[d]) +
                       "," + csvField(defectName(report.circuit, report.cells[d])) + "," +
                       classLabel(classOf(report.circuit, report.cells[d])) + "," +
                       methodNames[method] + "," + (detection.detected() ? "1" : "0") + "," +
                       std::to_string(detection.vectors) + "," +
                       (detection.detected() ? std::to_string(detection.first + 1) : "") + "\n";
            }
        }
    return out;
}

int campaignReport(const ReportOptions& options, const std::string& version) {
    CampaignResults results;
    results.campaign = readCampaignFolder(*options.campaign);
    // A reference into results, so results has to stay in place while the code below uses it.
    const CampaignContents& campaign = results.campaign;
    const std::string output =
        options.outputGiven ? options.output : campaign.folder + "/reports";
    std::vector<std::string> inputs;
    for (const CampaignChip& chip : campaign.chips)
        for (const CampaignJob& job : campaign.plan) {
            // Finished jobs give the paths checked against the output folder. The others are
            // recorded as chip name and job id, which the index page shows as incomplete work.
            if (campaign.finished(chip, job))
                inputs.push_back(campaign.resultPath(chip, job));
            else
                results.missing.push_back(chip.name + " " + job.id);
        }
    // Needs the complete list of result paths and comes before the OutputSet is created on that
    // folder.
    refuseOutputHoldingInputs(output, inputs);
    OutputSet set(output);
    SolverProgress solverProgress;
    for (size_t c = 0; c < campaign.chips.size(); ++c) {
        const CampaignChip& chip = campaign.chips[c];
        for (int circuit : planCircuits(campaign)) {
            bool any = false;
            // One finished job is enough for a report, so a circuit with just one method done is
            // included, with the other method absent.
            for (const CampaignJob& job : campaign.plan)
                any = any || (job.circuit == circuit && campaign.finished(chip, job));
            if (!any)
                continue;
            ReportInput input = campaignInput(campaign, chip, circuit);
            for (const std::string& warning : input.warnings)
                std::fprintf(stderr, "kerbitreport: warning: %s\n", warning.c_str());
            SubsetSettings settings;
            settings.limits.seconds = options.subsetSeconds;
            if (!options.quiet)
                settings.limits.progress = solverProgress.callback();
            // The order matters: a chip's own model replaces settings.chip as a whole, including
            // these parameters, so the ones from the options take effect for chips without a
            // model.
            settings.chip.parameters = options.parameters;
            if (chip.model)
                settings.chip = *chip.model;
            // A board with another model (functional, scripted, mystery) has no netlist to replay on.
            settings.replay = chip.modelName.empty() || chip.model.has_value();
            Report report = makeReport(std::move(input), version, settings);
            solverProgress.finish();
            // A pool leaves out the chip folder, giving c11/ where separate chips give a path such
            // as name/c11/. The prefix is relative to the output folder, where index.html also
            // lies, so it can serve in links.
            const std::string prefix =
                (campaign.pool ? "" : chip.name + "/") + circuitFolder(circuit) + "/";
            addReportFiles(report, set, prefix);
            // The input was moved into makeReport, so the cells have to be read from the report.
            // The detections start out unset.
            ChipCircuit summary{c, circuit, report.input.cells, {}, prefix + "report.html"};
            // The analysis holds zeroed records for a method without results. Copying just the
            // methods that have results turns those zeros back into "absent" for the tables above.
            for (Method method : methods)
                if (report.input.results[method])
                    summary.detections[method] = report.analysis.defects[method];
            results.reports.push_back(std::move(summary));
        }
    }
    // Both summaries need the complete list of reports and missing jobs, so they come after the
    // loops. The commit follows the last add, and an exception before it leaves the set
    // uncommitted.
    set.add("detections.csv", detectionsCsv(results));
    set.add("index.html", campaignPage(results, version));
    set.commit();
    if (!options.quiet)
        std::printf("%s/index.html\n", set.folder().c_str());
    return 0;
}
