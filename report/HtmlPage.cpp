/*
 * Builds report.html as one string from a finished Report, without computing detections or subsets
 * itself. The helpers each return a fragment of markup for one part of the page; reportHtml puts
 * them in page order and wraps them with pageSection. Fragments are joined as they are, so plain
 * text has to be escaped where it enters a fragment and not again later. Defects are addressed by
 * their position in input.cells and vectors by their position in input.inputs, both from 0, while
 * the page counts vectors from 1. The two entries in results, voltage and current, may be absent,
 * and the helpers test them before use.
 */
#include "HtmlPage.h"

#include "Catalogue.h"
#include "DefectStatus.h"
#include "Pictures.h"
#include "Svg.h"

#include <cstdio>

namespace {

// Shared by reportHtml and htmlDocument, which both append paletteCss() after it, so a palette
// rule of equal weight wins over one here. The class names must match those written into the
// markup below. In print, browsers may drop background colours to save ink; print-color-adjust
// asks them to keep the colours, which carry meaning in the pictures.
const char* const style = R"(
body { font-family: sans-serif; margin: 2em; color: #222; max-width: 75em; }
h1 { font-size: 1.5em; } h2 { font-size: 1.2em; margin-top: 2em; }
table { border-collapse: collapse; margin: 0.5em 0; }
th, td { border: 1px solid #bbb; padding: 0.2em 0.6em; text-align: left; vertical-align: top; }
td.n { text-align: right; }
.mono, code { font-family: monospace; }
svg { display: block; margin: 0.5em 0; font-size: 11px; }
svg text.axis-label { font-size: 12px; font-weight: bold; }
svg text.tick { font-size: 10px; }
svg text.count { fill: #fff; }
svg .axis { stroke: #333; } svg .grid { stroke: #eee; }
.curve { fill: none; stroke-width: 2; }
.key { stroke-width: 3; }
.note { color: #555; }
.warning { color: #8a3b00; font-weight: bold; }
pre.command { background: #f4f4f4; padding: 0.3em 0.6em; overflow-x: auto; margin: 0.2em 0; }
@media print {
  body { margin: 0; max-width: none; }
  section { break-inside: avoid; }
  svg { max-width: 100%; height: auto; }
  * { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
}
)";

// The class "n" aligns the number to the right, so that the digits of a column line up.
std::string cellText(int value) {
    return "<td class=\"n\">" + std::to_string(value) + "</td>";
}

// Gives a share with one decimal, so 1 of 3 reads "33.3 %". A whole of zero, as when no defect is
// tested, gives "-" instead of a division by zero. The factor 100.0 makes the division a
// floating-point one; with integers 1 / 3 would be 0.
std::string percent(int part, int whole) {
    if (whole == 0)
        return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %%", 100.0 * part / whole);
    return text;
}

// Returns list items without the list around them; the caller supplies the ol element. The order
// of the indices is kept, which lets one function serve both the file order and the greedy order.
// The browser numbers the items by their place in the list, so the vector's own number is written
// out as well: index 4 reads "vector 5".
std::string vectorList(const Report& report, const std::vector<int>& indices) {
    std::string out;
    for (int v : indices)
        out += "<li><span class=\"mono\">" +
               htmlEscape(report.input.inputs[static_cast<size_t>(v)]) + "</span> (vector " +
               std::to_string(v + 1) + ")</li>";
    return out;
}

// Gives the three vector counts for 90, 99 and 100 % as "a / b / c". The last point of the curve
// is what the whole file detects, and the shares are taken of that, so 100 % can be reached even
// if some defects stay undetected. An empty curve or a last point of zero has nothing to reach and
// gives a dash. The dash is an HTML entity, so the result must not be escaped again.
std::string reachText(const std::vector<int>& curve) {
    if (curve.empty() || curve.back() == 0)
        return "&ndash;";
    std::string text;
    for (double share : {0.9, 0.99, 1.0})
        text += (text.empty() ? "" : " / ") + std::to_string(vectorsToReach(curve, share));
    return text;
}

// Fills the summary table from the four counts of the split. With voltageOnly 3, currentOnly 2,
// both 5 and neither 2, there are 12 defects: voltage detects 3 + 5 = 8 (66.7 %), current 2 + 5 =
// 7 (58.3 %), and either method 12 - 2 = 10 (83.3 %).
std::string summary(const Report& report) {
    const ReportInput& input = report.input;
    const Analysis& analysis = report.analysis;
    const Split& s = analysis.summary;
    const int defects = analysis.defectCount;
    const bool bothGiven = input.results[voltage] && input.results[current];
    std::string out = "<table><tbody>";
    // The label is escaped here but the value goes in as markup, because some values hold a span
    // or an entity. A caller that passes plain text as a value must escape it first. The id is
    // left out of the row when empty.
    const auto row = [&](const std::string& label, const std::string& value,
                         const std::string& id = "") {
        out += "<tr" + (id.empty() ? std::string() : " id=\"" + id + "\"") + "><th>" +
               htmlEscape(label) + "</th><td class=\"n\">" + value + "</td></tr>";
    };
    row("vectors", std::to_string(analysis.vectorCount));
    row("defects tested", std::to_string(defects));
    for (Method method : methods) {
        // A defect that both methods detect is counted under "both" and in neither of the two
        // "only" counts, so it has to be added to get a method's full count.
        const int detected = (method == voltage ? s.voltageOnly : s.currentOnly) + s.both;
        row(std::string("detected by ") + methodNames[method],
            input.results[method]
                ? std::to_string(detected) + " (" + percent(detected, defects) + ")"
                : "absent: not measured");
    }
    // With one method there is no overlap to count: "both" is absent, not zero.
    row("detected by both", bothGiven ? std::to_string(s.both) : "absent: one method measured");
    row("detected by either", std::to_string(s.total() - s.neither) + " (" +
                                  percent(s.total() - s.neither, defects) + ")");
    // With one method, "neither" would suggest that two were tried, so the label changes while the
    // count stays the same.
    row(bothGiven ? "detected by neither" : "not detected", std::to_string(s.neither));
    // A method without a file gets no row here, unlike above where it is named as absent. The row
    // ids, such as "reach-voltage", are built from the method names, so renaming a method changes
    // them too.
    for (Method method : methods)
        if (input.results[method])
            row(std::string("vectors to reach 90 / 99 / 100 % (") + methodNames[method] + ")",
                reachText(analysis.curves[method]), std::string("reach-") + methodNames[method]);
    if (bothGiven)
        row("vectors to reach 90 / 99 / 100 % (either)", reachText(analysis.eitherCurve),
            "reach-either");
    // The test of the result comes before its coverageLine is read. A file without a coverage line
    // still gets a row, with a text in place of the line.
    for (Method method : methods)
        if (input.results[method])
            row(std::string("coverage line of the ") + methodNames[method] + " file",
                "<span class=\"mono\">" +
                    htmlEscape(
                        input.results[method]->coverageLine.value_or("(none: no defect tested)")) +
                    "</span>");
    out += "</tbody></table>";
    out += "<p class=\"note\">The coverage line is the tool's own: each defect is worth two "
           "points, so a full detection reads 50 %. The shares above are plain: defects "
           "detected over defects tested. Vectors to reach a share count from the start of "
           "the file, of the defects the whole file detects.</p>";
    return out;
}

// Has two layouts. With both files it shows the four counts of the split per class; with one it
// shows detected and not detected, so that the missing method does not appear as a column of
// zeros.
std::string classTable(const Report& report) {
    const ReportInput& input = report.input;
    if (!input.results[voltage] || !input.results[current]) {
        // Takes current whenever voltage is missing, so the headings hold on the condition that at
        // least one file was given.
        const Method given = input.results[voltage] ? voltage : current;
        std::string out = "<table><thead><tr><th>class</th><th>detected by " +
                          std::string(methodNames[given]) +
                          "</th><th>not detected</th></tr></thead><tbody>";
        // The method that was not given counts as detecting nothing, so one of the two "only"
        // counts is zero and their sum is what the given method detects. This saves choosing the
        // field by method.
        for (const ClassSplit& c : report.analysis.classes)
            out += "<tr><th>" + htmlEscape(c.label) + "</th>" +
                   cellText(c.split.voltageOnly + c.split.currentOnly) +
                   cellText(c.split.neither) + "</tr>";
        return out + "</tbody></table><p class=\"note\">Only " + methodNames[given] +
               " was measured; the other method is absent, not zero.</p>";
    }
    std::string out = "<table><thead><tr><th>class</th><th>voltage only</th><th>current only</th>"
                      "<th>both</th><th>neither</th></tr></thead><tbody>";
    for (const ClassSplit& c : report.analysis.classes)
        out += "<tr><th>" + htmlEscape(c.label) + "</th>" + cellText(c.split.voltageOnly) +
               cellText(c.split.currentOnly) + cellText(c.split.both) + cellText(c.split.neither) +
               "</tr>";
    return out + "</tbody></table>";
}

// Falls back in three steps: "absent" without a file, plain detected or not when the chip model
// gave no statuses, and otherwise the state with its reason. The order matters, since the later
// steps read data that belongs to a given method. The index d is the position in input.cells,
// which statuses and analysis.defects share.
std::string statusCell(const Report& report, Method method, size_t d) {
    if (!report.input.results[method])
        return "<td>absent</td>";
    if (!report.statuses[method])
        return report.analysis.defects[method][d].detected() ? "<td>detected</td>"
                                                              : "<td>not detected</td>";
    const DefectStatus& status = (*report.statuses[method])[d];
    std::string text = stateText(status.state);
    // Vectors are named just for the two states that have them: one vector for detectable, and the
    // predecessor followed by the vector for needsPair. The other states show their text alone.
    if (status.state == DefectState::detectable)
        text += " by <span class=\"mono\">" + status.vector + "</span>";
    if (status.state == DefectState::needsPair)
        text += ": <span class=\"mono\">" + status.predecessor + "</span> then <span "
                "class=\"mono\">" + status.vector + "</span>";
    // The state's key becomes a CSS class, so the colour of the cell follows the state and not the
    // wording shown to the reader.
    return "<td class=\"status " + std::string(stateKey(status.state)) + "\">" + text + "</td>";
}

// Lists the tested defects with one status per method, under a paragraph that says where the
// reasons come from. The paragraph depends on report.modelled, because without the chip model the
// cells can tell detected from not detected but give no cause.
std::string statuses(const Report& report) {
    const ReportInput& input = report.input;
    const Circuit& circuit = circuitTable[input.circuit];
    if (input.cells.empty())
        return "<p>No defect is tested.</p>";
    std::string out;
    if (report.modelled)
        out += "<p>Each defect is detected by the file, or the chip model says why not: "
               "detectable by a single vector of this circuit (its exhaustive prediction from "
               "power-up), detectable only after a given predecessor (its pairs), or "
               "undetectable by this method under these parameters (" +
               htmlEscape(chipSetupText(report.chip)) +
               "). <strong>The reasons are the model's prediction</strong>: on a real board's "
               "data they say what the model expects, not what the silicon does.</p>";
    else
        out += "<p>The results come from a board with another chip model, so no reason is "
               "predicted for a defect that is not detected.</p>";
    out += "<table><thead><tr><th>defect</th><th>class</th><th>cell</th><th>voltage</th>"
           "<th>current</th></tr></thead><tbody>";
    // The loop index is the fault-table column, while input.cells[d] is the cell's number in the
    // circuit's catalogue. The catalogue is read with the cell number and the statuses with d;
    // with --saf the two can differ, since some cells are then left out.
    for (size_t d = 0; d < input.cells.size(); ++d) {
        const Cell& cell = circuit.cells[input.cells[d]];
        out += "<tr class=\"defect-status\"><td>" + htmlEscape(cell.name) + "</td><td>" +
               classLabel(cell.defectClass) + "</td>" + cellText(input.cells[d]) +
               statusCell(report, voltage, d) + statusCell(report, current, d) + "</tr>";
    }
    return out + "</tbody></table>";
}

// Writes one command per defect that defectsToDiagnose picks. The numbers it returns are positions
// in input.cells, so they are turned into cell numbers before the catalogue is read. An empty
// choice gives a sentence in place of an empty table.
std::string diagnoses(const Report& report) {
    const std::vector<int> defects = defectsToDiagnose(report);
    if (defects.empty())
        return "<p>Every defect is detected as the model expects: nothing to diagnose.</p>";
    const Circuit& circuit = circuitTable[report.input.circuit];
    std::string out = "<p>For each defect that no method given detects, or whose detection "
                      "departs from the chip model's prediction, the command that tells which "
                      "defect the cell behaves like:</p><table><thead><tr><th>defect</th>"
                      "<th>cell</th><th>command</th></tr></thead><tbody>";
    for (int d : defects) {
        const auto at = static_cast<size_t>(d);
        // The command is escaped for the page, so an ampersand or quote in it is shown, and copied
        // from the browser, as the plain character.
        out += "<tr class=\"diagnose\"><td>" +
               htmlEscape(circuit.cells[report.input.cells[at]].name) + "</td>" +
               cellText(report.input.cells[at]) + "<td><pre class=\"command\">" +
               htmlEscape(diagnoseCommand(report.input, at)) + "</pre></td></tr>";
    }
    return out + "</tbody></table>";
}

// Tells how a subset came about, from its flags and counts, and is careful to claim a smallest
// subset just where the flags support it. The number of rounds picks the branch: 1 means that the
// first integer programme's answer was kept, more than 1 that the replay made it grow. A second
// paragraph then reports the replay on the chip model.
std::string subsetStory(const VectorSubset& subset) {
    std::string out;
    if (subset.exact.empty())
        return "<p>No defect is detected, so the subset is empty.</p>";
    // How the subset was found, step by step, saying which step is exact.
    out += "<p class=\"subset-story\">";
    // The claim of exactness needs all three conditions together. Dropping one would let the page
    // call a subset the smallest after the solver had stopped early or the windows had been
    // extended.
    out += subset.proven && subset.reminimised && subset.rounds == 1
               ? "Found exactly by integer programming: no smaller subset meets every "
                 "detection with its window of preceding vectors. "
               : "";
    if (subset.rounds == 1 && !subset.proven)
        out += "<strong>Not proven smallest</strong>: the solver's time ran out (or the "
               "programme had to be cut down), and this is the best subset it found. ";
    if (subset.rounds > 1) {
        out += "The first subset (" + std::to_string(subset.firstSize) +
               " vectors) lost detections when replayed; each lost one was given the vectors "
               "before it in the file, nearest first, until it held. ";
        // The strongest result is tested first: minimised again and proven, then minimised again
        // without proof, then the extended subset as it stood. In the last case extendedBy says
        // how many vectors the extension added to the programme's answer, for example 7 for a
        // first subset of 12 that grew to 19.
        if (subset.reminimised && subset.proven)
            out += "It was then minimised again, exactly, under the windows the replay "
                   "showed (" +
                   std::to_string(subset.rounds) +
                   " integer programmes). <strong>The windows are heuristic</strong>: they "
                   "are what extension found, so a subset outside them could be smaller. ";
        else if (subset.reminimised)
            out += "It was then minimised again under the windows the replay showed, but "
                   "<strong>not proven smallest</strong> (the solver's time ran out). ";
        else
            out += "Minimising it again did not give a smaller subset that holds within the "
                   "time allowed, so <strong>this is the extended subset (heuristic)"
                   "</strong>, " +
                   std::to_string(subset.extendedBy) + " vectors more than its programme's "
                   "answer. ";
    }
    out += "</p>";
    // An empty setup means that no replay took place, so the confirmed flag is read just when a
    // setup is there. Otherwise a subset that was not replayed would be shown as having failed.
    if (!subset.setup.empty()) {
        out += "<p class=\"confirmation\">";
        // Not confirmed does not mean that the subset is too small: the text counts detections the
        // model does not give even with the whole file before them, which no choice of vectors
        // could mend.
        out += subset.confirmed
                   ? "<strong>Confirmed on the chip model</strong> (parameters: " +
                         htmlEscape(subset.setup) +
                         "): replayed in the tool's order and chunks, each cell from the start "
                         "of the file, it keeps every detection of its method(s). "
                   : "<strong>Not confirmed on the chip model</strong> (parameters: " +
                         htmlEscape(subset.setup) + "): " +
                         std::to_string(subset.unconfirmed.size()) +
                         " detection(s) of the file the model does not give even with every "
                         "vector before it, so the model departs from this board there. ";
        out += "On a real board only a rerun confirms it.</p>";
    } else {
        out += "<p class=\"confirmation\">Not replayed: the board's chip model is not the "
               "netlist model. Only a rerun confirms it.</p>";
    }
    return out;
}

// Gives each subset its own heading, file name, story and two lists side by side. The exact list
// is in file order, ready to compare with the TST file; the greedy list is in the order of choice,
// so its first entries are the ones to apply when time is short.
std::string subsets(const Report& report) {
    if (report.subsets.empty())
        return "<p>No file given.</p>";
    std::string out = "<p>The smallest subsets of the file's vectors that keep every detection "
                      "of the full set, and the order in which a greedy choice takes vectors. "
                      "Where a defect's detection can depend on the vectors before (opens and "
                      "bridges between signal nets), a chosen vector keeps its predecessor, or "
                      "as many as the replay on the chip model showed it needs. Each subset is "
                      "written beside this page as a TST file, in file order.</p>";
    if (!report.removedFiles.empty()) {
        out += "<p class=\"removed\">Removed from the folder with this report, since this run "
               "has no such method: ";
        // The separator goes before each name but the first, so there is no comma left over before
        // the full stop.
        for (size_t i = 0; i < report.removedFiles.size(); ++i)
            out += (i ? ", " : "") + std::string("<code>") + htmlEscape(report.removedFiles[i]) +
                   "</code>";
        out += ".</p>";
    }
    for (const VectorSubset& subset : report.subsets) {
        // Reads, for instance, "4 of 32 vectors": the size of the subset against the number of
        // vectors in the whole file.
        out += "<h3>" + htmlEscape(subset.methods) + ": " + std::to_string(subset.exact.size()) +
               " of " + std::to_string(report.analysis.vectorCount) + " vectors</h3>";
        out += "<p>File: <code>" + htmlEscape(subset.fileName) +
               "</code>. Greedy order: " + std::to_string(subset.greedy.size()) + " vectors.</p>";
        out += subsetStory(subset);
        out += "<table class=\"subset\"><thead><tr><th>smallest subset (file order)</th>"
               "<th>greedy order</th></tr></thead><tbody><tr><td><ol>" +
               vectorList(report, subset.exact) + "</ol></td><td><ol>" +
               vectorList(report, subset.greedy) + "</ol></td></tr></tbody></table>";
    }
    return out;
}

// Compares observation and prediction vector by vector for the defects in report.disagreements.
// Each method that differs gets its own row, so one defect can take two rows.
std::string predictions(const Report& report) {
    const ReportInput& input = report.input;
    const Circuit& circuit = circuitTable[input.circuit];
    std::string out = "<p>The chip model of the virtual board replayed each cell from power-up "
                      "with the same vectors, in the tool's order. On a freshly started virtual "
                      "board every defect agrees; on a real board a difference shows where the "
                      "silicon departs from the model.</p>";
    if (report.disagreements.empty())
        return out + "<p>Observation and prediction agree for every defect.</p>";
    out += "<table><thead><tr><th>defect</th><th>class</th><th>method</th>"
           "<th>observed vectors</th><th>predicted vectors</th><th>first vector that differs</th>"
           "</tr></thead><tbody>";
    for (int d : report.disagreements) {
        const auto at = static_cast<size_t>(d);
        const Cell& cell = circuit.cells[input.cells[at]];
        for (Method method : methods) {
            // A comparison needs both sides. A method without a file or without a prediction is
            // passed over, which also guards the two dereferences that follow.
            if (!input.results[method] || !input.predicted[method])
                continue;
            const auto& observed = input.results[method]->detected[at];
            const auto& predicted = (*input.predicted[method])[at];
            // Finds the first vector where the two rows differ. With observed 0 1 1 and predicted
            // 0 1 0 the loop stops at v = 2, shown as vector 3. The predicted row must be at least
            // as long as the observed one, since just the observed length bounds the loop.
            size_t v = 0;
            while (v < observed.size() && observed[v] == predicted[v])
                ++v;
            // The list names the defect and not the method, so one of its methods may agree
            // throughout. That one gets no row, and inputs[v] below is not read past the end.
            if (v == observed.size())
                continue;
            // The two counts are totals over the file and can be equal although the rows differ,
            // when the detections fall on different vectors. The column with the first difference
            // shows it even then.
            out += "<tr class=\"disagreement\"><td>" + htmlEscape(cell.name) + "</td><td>" +
                   classLabel(cell.defectClass) + "</td><td>" + methodNames[method] + "</td>" +
                   cellText(report.analysis.defects[method][at].vectors) +
                   cellText(report.predicted[method][at].vectors) + "<td>" + std::to_string(v + 1) +
                   " (<span class=\"mono\">" + htmlEscape(input.inputs[v]) + "</span>)</td></tr>";
        }
    }
    return out + "</tbody></table>";
}

} // namespace

// The title is plain text and gets escaped, while the body must already be markup. The id goes in
// unchanged and serves as the link target, so it has to be unique on the page.
std::string pageSection(const std::string& id, const std::string& title, const std::string& body) {
    return "<section id=\"" + id + "\"><h2>" + htmlEscape(title) + "</h2>\n" + body +
           "\n</section>\n";
}

// Title and footer are plain text, escaped here; the body is markup and goes in as given.
std::string htmlDocument(const std::string& title, const std::string& body,
                         const std::string& footer) {
    return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width\">"
           "<title>" +
           htmlEscape(title) + "</title><style>" + style + paletteCss() +
           "</style></head><body>\n<h1>" +
           htmlEscape(title) + "</h1>\n" + body + "<footer class=\"note\">" + htmlEscape(footer) +
           "</footer>\n</body></html>\n";
}

// Puts the page together from top to bottom: head, introduction, warnings, the sections and the
// footer. It has its own head and footer instead of calling htmlDocument, with the same style. The
// circuit number must be a valid index into circuitTable.
std::string reportHtml(const Report& report) {
    const ReportInput& input = report.input;
    const Circuit& circuit = circuitTable[input.circuit];
    const std::string title = "Defect testing of circuit " + std::to_string(input.circuit) + " " +
                              circuit.name + " (" + circuit.description + ")";
    std::string out = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                      "<meta name=\"viewport\" content=\"width=device-width\">"
                      "<title>" +
                      htmlEscape(title) + "</title><style>" + style + paletteCss() +
                      "</style></head><body>\n";
    out += "<h1>" + htmlEscape(title) + "</h1>\n<p>";
    out += input.saf ? "Stuck-at defects only (<code>-saf_defects</code>). "
                     : "All defects (<code>-all_defects</code>). ";
    for (Method method : methods) {
        out += method == voltage ? "Voltage testing: " : "Current testing (BiCM): ";
        out += input.results[method]
                   ? "<code>" + htmlEscape(input.results[method]->path) + "</code>"
                   : std::string("no file given");
        // The space after the first method separates it from the second; after the second there is
        // none, because the next sentence brings its own.
        out += method == voltage ? ". " : ".";
    }
    out += " Which file is which method is as given to kerbitreport; the files do not record "
           "it.</p>\n";
    // A full stop is added after the text, so a warning is expected to come without one.
    for (const std::string& warning : input.warnings)
        out += "<p class=\"warning\">Warning: " + htmlEscape(warning) + ".</p>\n";

    out += pageSection("summary", "Summary", summary(report));
    out += pageSection("classes", "Voltage against current, per defect class",
                   "<p>Each bar splits one class's defects by the methods that detect them.</p>" +
                       classBars(report) + classTable(report));
    // The sentence above the matrix depends on the group size from matrixGroupSize, so it has to
    // describe the same grouping that detectionMatrix draws. A size of 1 means no grouping.
    const int group = matrixGroupSize(report.analysis.vectorCount);
    const std::string grouping =
        group == 1
            ? "<p>One mark per vector and defect.</p>"
            : "<p>" + std::to_string(report.analysis.vectorCount) +
                  " vectors are more than fit: they are grouped by " + std::to_string(group) +
                  " in file order, and a mark shows which methods detect the defect with "
                  "any vector of its group.</p>";
    out += pageSection("matrix", "Detection matrix", grouping + detectionMatrix(report));
    // The note on the logarithmic axis appears above coverageLinearLimit vectors, and not at
    // exactly that number. The explicit std::string lets the pieces be joined, as two string
    // literals cannot be added.
    out += pageSection("coverage", "Coverage over the vectors applied",
                   "<p>Share of the defects tested that are detected after each vector, in "
                   "file order" +
                       std::string(report.analysis.vectorCount > coverageLinearLimit
                                       ? "; the vector axis is logarithmic past " +
                                             std::to_string(coverageLinearLimit) + " vectors"
                                       : "") +
                       ".</p>" +
                       coverageCurves(report));
    out += pageSection("chip", "Chip map",
                   "<p>Both blocks of the chip at the catalogue's addresses; this circuit's cells "
                   "are coloured by what detects them (hover for the name and class).</p>" +
                       chipMap(report));
    out += pageSection("status", "Status of every defect", statuses(report));
    out += pageSection("diagnosis", "Diagnosis", diagnoses(report));
    out += pageSection("subsets", "Smallest vector subsets", subsets(report));
    // One predicted method is enough for the section; predictions skips the other. Without a
    // prediction the section is left out, so that the page does not claim an agreement nobody
    // checked.
    if (input.predicted[voltage] || input.predicted[current])
        out += pageSection("prediction", "Predicted beside observed", predictions(report));
    out += "<footer class=\"note\">Written by kerbitreport " + htmlEscape(report.version) +
           ". The same data: defects.csv, vectors.csv, matrix.csv, report.json.</footer>\n";
    return out + "</body></html>\n";
}
