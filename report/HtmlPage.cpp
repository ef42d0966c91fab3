#include "HtmlPage.h"

#include "Catalogue.h"
#include "Pictures.h"
#include "Svg.h"

#include <cstdio>

namespace {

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
.s-voltage { fill: #1f77b4; } .s-current { fill: #ff7f0e; } .s-both { fill: #6a3d9a; }
.s-neither { fill: #d9d9d9; } .s-none { fill: #f4f4f4; stroke: #ddd; stroke-width: 0.5; }
.s-undetected { fill: #d62728; } .s-reference { fill: #2ca02c; }
.s-untested { fill: #fff; stroke: #999; } .s-other { fill: #e8e8e8; }
.curve { fill: none; stroke-width: 2; }
.c-voltage, .k-voltage { stroke: #1f77b4; } .c-current, .k-current { stroke: #ff7f0e; }
.c-either, .k-either { stroke: #222; stroke-dasharray: 5 3; }
.key { stroke-width: 3; }
.note { color: #555; }
@media print {
  body { margin: 0; max-width: none; }
  section { break-inside: avoid; }
  svg { max-width: 100%; height: auto; }
  * { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
}
)";

std::string cellText(int value) {
    return "<td class=\"n\">" + std::to_string(value) + "</td>";
}

std::string percent(int part, int whole) {
    if (whole == 0)
        return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %%", 100.0 * part / whole);
    return text;
}

std::string vectorList(const Report& report, const std::vector<int>& indices) {
    std::string out;
    for (int v : indices)
        out += "<li><span class=\"mono\">" +
               htmlEscape(report.input.inputs[static_cast<size_t>(v)]) + "</span> (vector " +
               std::to_string(v + 1) + ")</li>";
    return out;
}

std::string summary(const Report& report) {
    const ReportInput& input = report.input;
    const Analysis& analysis = report.analysis;
    const Split& s = analysis.summary;
    const int defects = analysis.defectCount;
    std::string out = "<table><tbody>";
    const auto row = [&](const std::string& label, const std::string& value) {
        out += "<tr><th>" + htmlEscape(label) + "</th><td class=\"n\">" + value + "</td></tr>";
    };
    row("vectors", std::to_string(analysis.vectorCount));
    row("defects tested", std::to_string(defects));
    for (Method method : methods) {
        const int detected = (method == voltage ? s.voltageOnly : s.currentOnly) + s.both;
        row(std::string("detected by ") + methodNames[method],
            input.results[method]
                ? std::to_string(detected) + " (" + percent(detected, defects) + ")"
                : "no file given");
    }
    row("detected by both", std::to_string(s.both));
    row("detected by either", std::to_string(s.total() - s.neither) + " (" +
                                  percent(s.total() - s.neither, defects) + ")");
    row("detected by neither", std::to_string(s.neither));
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
           "detected over defects tested.</p>";
    return out;
}

std::string classTable(const Report& report) {
    std::string out = "<table><thead><tr><th>class</th><th>voltage only</th><th>current only</th>"
                      "<th>both</th><th>neither</th></tr></thead><tbody>";
    for (const ClassSplit& c : report.analysis.classes)
        out += "<tr><th>" + htmlEscape(c.label) + "</th>" + cellText(c.split.voltageOnly) +
               cellText(c.split.currentOnly) + cellText(c.split.both) + cellText(c.split.neither) +
               "</tr>";
    return out + "</tbody></table>";
}

std::string undetected(const Report& report) {
    const Circuit& circuit = circuitTable[report.input.circuit];
    std::string rows;
    for (size_t d = 0; d < report.input.cells.size(); ++d)
        if (!report.analysis.defects[voltage][d].detected() &&
            !report.analysis.defects[current][d].detected()) {
            const Cell& cell = circuit.cells[report.input.cells[d]];
            rows += "<tr><td>" + htmlEscape(cell.name) + "</td><td>" +
                    classLabel(cell.defectClass) + "</td>" + cellText(report.input.cells[d]) +
                    "</tr>";
        }
    if (rows.empty())
        return "<p>Every tested defect is detected by at least one method.</p>";
    return "<p>Defects that no vector detects by any method given:</p><table><thead><tr>"
           "<th>defect</th><th>class</th><th>cell</th></tr></thead><tbody>" +
           rows + "</tbody></table>";
}

std::string subsets(const Report& report) {
    if (report.subsets.empty())
        return "<p>No file given.</p>";
    std::string out = "<p>The smallest subsets of the file's vectors that keep every detection of "
                      "the full set, found exactly by integer programming, and the order in which "
                      "a greedy choice takes vectors. Where a defect's detection can depend on the "
                      "vector before (opens and bridges between signal nets), a chosen vector "
                      "keeps its predecessor. Each subset is written beside this page as a TST "
                      "file, in file order. <strong>A subset is confirmed only by running it"
                      "</strong>: on another board, or after other vectors, a cell with state can "
                      "answer otherwise.</p>";
    for (const VectorSubset& subset : report.subsets) {
        out += "<h3>" + htmlEscape(subset.methods) + ": " + std::to_string(subset.exact.size()) +
               " of " + std::to_string(report.analysis.vectorCount) + " vectors</h3>";
        out += "<p>File: <code>" + htmlEscape(subset.fileName) +
               "</code>. Greedy order: " + std::to_string(subset.greedy.size()) + " vectors.";
        if (!subset.proven)
            out += " <strong>Not proven smallest</strong>: the solver's time ran out, and this "
                   "is the best subset it found.";
        out += "</p>";
        out += "<table class=\"subset\"><thead><tr><th>smallest subset (file order)</th>"
               "<th>greedy order</th></tr></thead><tbody><tr><td><ol>" +
               vectorList(report, subset.exact) + "</ol></td><td><ol>" +
               vectorList(report, subset.greedy) + "</ol></td></tr></tbody></table>";
    }
    return out;
}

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
            if (!input.results[method] || !input.predicted[method])
                continue;
            const auto& observed = input.results[method]->detected[at];
            const auto& predicted = (*input.predicted[method])[at];
            size_t v = 0;
            while (v < observed.size() && observed[v] == predicted[v])
                ++v;
            if (v == observed.size())
                continue;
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

std::string pageSection(const std::string& id, const std::string& title, const std::string& body) {
    return "<section id=\"" + id + "\"><h2>" + htmlEscape(title) + "</h2>\n" + body +
           "\n</section>\n";
}

std::string htmlDocument(const std::string& title, const std::string& body,
                         const std::string& footer) {
    return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width\">"
           "<title>" +
           htmlEscape(title) + "</title><style>" + style + "</style></head><body>\n<h1>" +
           htmlEscape(title) + "</h1>\n" + body + "<footer class=\"note\">" + htmlEscape(footer) +
           "</footer>\n</body></html>\n";
}

std::string reportHtml(const Report& report) {
    const ReportInput& input = report.input;
    const Circuit& circuit = circuitTable[input.circuit];
    const std::string title = "Defect testing of circuit " + std::to_string(input.circuit) + " " +
                              circuit.name + " (" + circuit.description + ")";
    std::string out = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                      "<meta name=\"viewport\" content=\"width=device-width\">"
                      "<title>" +
                      htmlEscape(title) + "</title><style>" + style + "</style></head><body>\n";
    out += "<h1>" + htmlEscape(title) + "</h1>\n<p>";
    out += input.saf ? "Stuck-at defects only (<code>-saf_defects</code>). "
                     : "All defects (<code>-all_defects</code>). ";
    for (Method method : methods) {
        out += method == voltage ? "Voltage testing: " : "Current testing (BiCM): ";
        out += input.results[method]
                   ? "<code>" + htmlEscape(input.results[method]->path) + "</code>"
                   : std::string("no file given");
        out += method == voltage ? ". " : ".";
    }
    out += " Which file is which method is as given to kerbitreport; the files do not record "
           "it.</p>\n";

    out += pageSection("summary", "Summary", summary(report));
    out += pageSection("classes", "Voltage against current, per defect class",
                   "<p>Each bar splits one class's defects by the methods that detect them.</p>" +
                       classBars(report) + classTable(report));
    const int group = matrixGroupSize(report.analysis.vectorCount);
    const std::string grouping =
        group == 1
            ? "<p>One mark per vector and defect.</p>"
            : "<p>" + std::to_string(report.analysis.vectorCount) +
                  " vectors are more than fit: they are grouped by " + std::to_string(group) +
                  " in file order, and a mark shows which methods detect the defect with "
                  "any vector of its group.</p>";
    out += pageSection("matrix", "Detection matrix", grouping + detectionMatrix(report));
    out += pageSection("coverage", "Coverage over the vectors applied",
                   "<p>Defects detected after each vector, in file order.</p>" +
                       coverageCurves(report));
    out += pageSection("chip", "Chip map",
                   "<p>Both blocks of the chip at the catalogue's addresses; this circuit's cells "
                   "are coloured by what detects them (hover for the name and class).</p>" +
                       chipMap(report));
    out += pageSection("undetected", "Undetected defects", undetected(report));
    out += pageSection("subsets", "Smallest vector subsets", subsets(report));
    if (input.predicted[voltage] || input.predicted[current])
        out += pageSection("prediction", "Predicted beside observed", predictions(report));
    out += "<footer class=\"note\">Written by kerbitreport " + htmlEscape(report.version) +
           ". The same data: defects.csv, vectors.csv, report.json.</footer>\n";
    return out + "</body></html>\n";
}
