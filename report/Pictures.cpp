/*
 * Draws the report's four pictures as SVG text: bars per class, a detection matrix, coverage
 * curves and a map of the chip. Each public drawing function takes the Report, fixes its margins
 * and scale, opens the picture with svgOpen, appends shapes to one string and closes the element
 * itself. Colours come in through CSS class names, mostly chosen by statusColour from the two
 * detection flags, so the page's style has to define them. The functions keep no state between
 * calls. Coordinates grow to the right and downwards, as in SVG.
 */
#include "Pictures.h"

#include "Catalogue.h"
#include "HtmlPage.h"
#include "Svg.h"

#include <algorithm>
#include <cmath>

namespace {

// The viewBox equals the size, so one unit in the drawing code is one pixel at natural size. The
// caller has to append the closing tag.
std::string svgOpen(double width, double height, const std::string& label) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + svgNumber(width) +
           "\" height=\"" + svgNumber(height) + "\" viewBox=\"0 0 " + svgNumber(width) + " " +
           svgNumber(height) + "\" role=\"img\" aria-label=\"" + htmlEscape(label) + "\">";
}

// The class goes into the attribute unescaped, so it must be a plain class name.
std::string line(double x1, double y1, double x2, double y2, const std::string& cssClass) {
    return "<line class=\"" + cssClass + "\" x1=\"" + svgNumber(x1) + "\" y1=\"" + svgNumber(y1) +
           "\" x2=\"" + svgNumber(x2) + "\" y2=\"" + svgNumber(y2) + "\"/>";
}

// Tick values from 0 to top, about `count` of them, at round steps.
std::vector<int> ticks(int top, int count) {
    // At least 1, which keeps the logarithm from going negative and the step a whole number.
    const double raw = std::max(1.0, double(top) / count);
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    int step = static_cast<int>(magnitude);
    // Picks the first round step that is not below the raw one: top 32 and count 8 give raw 4, so
    // step 5 and ticks 0 to 30; top 100 gives raw 12.5, magnitude 10 and step 20. Factor 10 is
    // enough in any case, and top itself need not be a tick.
    for (int factor : {1, 2, 5, 10})
        if (factor * magnitude >= raw) {
            step = static_cast<int>(factor * magnitude);
            break;
        }
    std::vector<int> values;
    for (int value = 0; value <= top; value += std::max(step, 1))
        values.push_back(value);
    return values;
}

// An initializer_list only refers to its elements; declared here, their array lasts as long as the
// list.
const std::initializer_list<std::pair<std::string, std::string>> statusLegend = {
    {voltageOnlyColour.cssClass, voltageOnlyColour.label},
    {currentOnlyColour.cssClass, currentOnlyColour.label},
    {bothColour.cssClass, "both"},
    {neitherColour.cssClass, "neither"},
};

// The case of both is tested first, which makes the "only" in the next two texts true.
std::string methodsText(bool byVoltage, bool byCurrent) {
    if (byVoltage && byCurrent)
        return "detected by voltage and current";
    if (byVoltage)
        return "detected by voltage only";
    if (byCurrent)
        return "detected by current only";
    return "not detected";
}

// An estimate from the number of bytes, not a measurement of the font: a longest label of 10 gives
// 12 + 66 = 78 units.
double labelWidth(const std::vector<std::string>& labels) {
    size_t longest = 0;
    for (const std::string& label : labels)
        longest = std::max(longest, label.size());
    return 12 + 6.6 * static_cast<double>(longest);
}

} // namespace

std::string classBars(const Report& report) {
    const auto& classes = report.analysis.classes;
    const double left = 150, barWidth = 480, barHeight = 22, gap = 10, top = 40;
    // Each class takes 32 units, bar and gap together; three classes give 40 + 96 + 50 = 186. The
    // last 50 hold the axis and its title.
    const double height = top + static_cast<double>(classes.size()) * (barHeight + gap) + 50;
    std::string out = svgOpen(left + barWidth + 40, height, "defects per class by method");
    const bool bothGiven = report.input.results[voltage] && report.input.results[current];
    if (bothGiven) {
        out += svgLegend(left, 20, statusLegend);
    } else {
        // One method: its detections, and the rest; the other method is absent, not zero.
        const StatusColour& given =
            report.input.results[voltage] ? voltageOnlyColour : currentOnlyColour;
        out += svgLegend(left, 20,
                         {{given.cssClass, std::string("detected by ") +
                                               (report.input.results[voltage] ? "voltage"
                                                                              : "current")},
                          {neitherColour.cssClass, "not detected"}});
    }
    double y = top;
    for (const ClassSplit& c : classes) {
        const Split& s = c.split;
        out += svgText(left - 8, y + 15, c.label + " (" + std::to_string(s.total()) + ")",
                       "text-anchor=\"end\"");
        double x = left;
        // The order of the parts is that of statusLegend, so the bars read from left to right like
        // the legend.
        const std::pair<int, const StatusColour*> parts[] = {{s.voltageOnly, &voltageOnlyColour},
                                                             {s.currentOnly, &currentOnlyColour},
                                                             {s.both, &bothColour},
                                                             {s.neither, &neitherColour}};
        for (const auto& [count, colour] : parts) {
            // An empty part draws nothing and does not move x, so the next part joins directly.
            if (count == 0)
                continue;
            // Shares are of the class, not of the whole report, so the parts of a bar fill the
            // same 480 units whatever the size of the class: 3 of 12 defects are 120 wide.
            const double width = barWidth * count / s.total();
            out += svgRect(x, y, width, barHeight, std::string("bar ") + colour->cssClass,
                           c.label + ": " + std::to_string(count) + " " + colour->label);
            // In a narrow part the number would not fit: 1 of 24 is 20 wide and goes without, but
            // its count is still in the text passed to svgRect.
            if (width > 22)
                out += svgText(x + width / 2, y + 15, std::to_string(count),
                               "text-anchor=\"middle\" class=\"count\"");
            x += width;
        }
        y += barHeight + gap;
    }
    out += line(left, y, left + barWidth, y, "axis");
    for (int percent : {0, 25, 50, 75, 100}) {
        const double x = left + barWidth * percent / 100;
        out += line(x, y, x, y + 4, "axis");
        out += svgText(x, y + 16, std::to_string(percent), "text-anchor=\"middle\"");
    }
    out += svgText(left + barWidth / 2, y + 34, "share of the class's defects (%)",
                   "text-anchor=\"middle\" class=\"axis-label\"");
    // Halfway down the bars. The rotation is around the text's own anchor, so the position and the
    // centre in the transform must change together.
    const double middle = (top + y) / 2;
    out += svgText(14, middle, "defect class",
                   "transform=\"rotate(-90 14 " + svgNumber(middle) +
                       ")\" text-anchor=\"middle\" class=\"axis-label\"");
    return out + "</svg>";
}

int matrixGroupSize(int vectorCount) {
    if (vectorCount <= matrixColumnLimit)
        return 1;
    // Division rounded up: one vector more than the limit gives groups of 2. With this size the
    // number of columns does not exceed the limit.
    return (vectorCount + matrixColumnLimit - 1) / matrixColumnLimit;
}

std::string detectionMatrix(const Report& report) {
    const ReportInput& input = report.input;
    const Circuit& circuit = circuitTable[input.circuit];
    const int vectorCount = report.analysis.vectorCount;
    const int group = matrixGroupSize(vectorCount);
    // Also rounded up, so the last group may be short: 8 vectors in groups of 3 make 3 columns.
    const int columns = (vectorCount + group - 1) / group;
    std::vector<std::string> names, columnLabels;
    for (int cell : input.cells)
        names.push_back(circuit.cells[cell].name);
    for (int c = 0; c < columns; ++c) {
        // Here last is inclusive and counted from 0, while the label counts from 1: the third
        // column of 8 vectors in groups of 3 has first 6 and last 7 and reads "7-8".
        const int first = c * group, last = std::min(vectorCount, first + group) - 1;
        columnLabels.push_back(group == 1
                                   ? input.inputs[static_cast<size_t>(c)]
                                   : std::to_string(first + 1) + "-" + std::to_string(last + 1));
    }
    // The margins follow the longest labels, defect names on the left and the upright column
    // labels above the matrix.
    const double mark = 12, left = labelWidth(names) + 20, top = labelWidth(columnLabels) + 50;
    // A matrix with few columns still gets 560 units, because the legend's width does not depend
    // on the number of columns.
    const double width = std::max(left + columns * mark + 20, 560.0);
    const double height = top + static_cast<double>(names.size()) * mark + 30;
    std::string out = svgOpen(width, height, "detection matrix");
    out += svgLegend(left, 16,
                     {{voltageOnlyColour.cssClass, "voltage only"},
                      {currentOnlyColour.cssClass, "current only"},
                      {bothColour.cssClass, "both"},
                      {notDetectedColour.cssClass, "not detected"}});
    out += svgText(left + columns * mark / 2, 36,
                   group == 1
                       ? "vectors (inputs, file order)"
                       : "vectors (numbers, file order, groups of " + std::to_string(group) + ")",
                   "text-anchor=\"middle\" class=\"axis-label\"");
    for (int c = 0; c < columns; ++c) {
        // Each label turns around its own start just above the matrix and runs upwards. The extra
        // 4 units shift the baseline to the right, so that the letters sit over the middle of the
        // column.
        const double x = left + c * mark + mark / 2 + 4, y = top - 6;
        out += svgText(x, y, columnLabels[static_cast<size_t>(c)],
                       "transform=\"rotate(-90 " + svgNumber(x) + " " + svgNumber(y) +
                           ")\" class=\"tick mono\"");
    }
    out += svgText(14, top + names.size() * mark / 2, "defects",
                   "transform=\"rotate(-90 14 " + svgNumber(top + names.size() * mark / 2) +
                       ")\" text-anchor=\"middle\" class=\"axis-label\"");
    for (size_t d = 0; d < names.size(); ++d) {
        const double y = top + static_cast<double>(d) * mark;
        out += svgText(left - 6, y + 9.5, names[d], "text-anchor=\"end\" class=\"tick\"");
        for (int c = 0; c < columns; ++c) {
            // Here last is exclusive, as the iterators need it, unlike in the loop that makes the
            // labels.
            const int first = c * group, last = std::min(vectorCount, first + group);
            // A method without results stays false, and its marks then read the same as for one
            // that detected nothing.
            bool by[2] = {false, false};
            for (Method method : methods)
                if (input.results[method]) {
                    // Row d belongs to the defect at input.cells[d] and must hold an entry for
                    // each vector. One detection is enough for the whole group, so a mark for both
                    // methods may stand for two different vectors of the group.
                    const auto& row = input.results[method]->detected[d];
                    by[method] = std::any_of(row.begin() + first, row.begin() + last,
                                             [](uint8_t x) { return x != 0; });
                }
            const StatusColour& colour = statusColour(by[voltage], by[current]);
            // Compares addresses, not contents: this works only as long as statusColour returns a
            // reference to neitherColour itself and not to a copy.
            const std::string cssClass =
                std::string("mark ") + (&colour == &neitherColour ? "s-none" : colour.cssClass);
            const std::string where = group == 1
                                          ? "vector " + std::to_string(c + 1) + " (" +
                                                input.inputs[static_cast<size_t>(c)] + ")"
                                          : "vectors " + columnLabels[static_cast<size_t>(c)];
            // One unit less than the pitch leaves a thin gap between the marks.
            out += svgRect(left + c * mark, y, mark - 1, mark - 1, cssClass,
                           names[d] + ", " + where + ": " + methodsText(by[voltage], by[current]));
        }
    }
    return out + "</svg>";
}

// Maps a vector number to a place from 0 to 1 along the axis. On the log scale with 1000 vectors,
// 10 lies at a third and 1000 at 1; 0 and 1 both lie at the left end, since the logarithm of 0
// does not exist.
double coverageAxisPosition(double v, int vectorCount) {
    // Keeps the linear division defined when there are no vectors.
    const double count = std::max(vectorCount, 1);
    if (vectorCount <= coverageLinearLimit)
        return v / count;
    return v <= 1 ? 0 : std::log10(v) / std::log10(count);
}

std::string coverageCurves(const Report& report) {
    const Analysis& analysis = report.analysis;
    const double left = 60, top = 40, plotWidth = 560, plotHeight = 240;
    std::string out = svgOpen(left + plotWidth + 30, top + plotHeight + 60, "coverage curves");
    std::vector<std::pair<std::string, std::string>> legend;
    const int vectors = analysis.vectorCount;
    const bool logarithmic = vectors > coverageLinearLimit;
    // At least 1, so that a report without defects does not divide by zero in yAt.
    const double defects = std::max(analysis.defectCount, 1);
    const auto xAt = [&](double v) { return left + plotWidth * coverageAxisPosition(v, vectors); };
    // Subtracted from the bottom edge because y grows downwards: no defects lie at 280, half of
    // them at 160, all at 40.
    const auto yAt = [&](double count) {
        return top + plotHeight - plotHeight * (count / defects);
    };
    const auto yAtPercent = [&](double percent) {
        return top + plotHeight - plotHeight * percent / 100;
    };
    out += line(left, top + plotHeight, left + plotWidth, top + plotHeight, "axis");
    out += line(left, top, left, top + plotHeight, "axis");
    std::vector<int> xTicks;
    if (logarithmic) {
        // Ticks at 1, 2 and 5 in each decade: 300 vectors give 1, 2, 5, 10, 20, 50, 100 and 200,
        // while 500 is left out. The decade is a double, so multiplying by 10 cannot overflow an
        // int.
        for (double decade = 1; decade <= vectors; decade *= 10)
            for (int factor : {1, 2, 5})
                if (decade * factor <= vectors)
                    xTicks.push_back(static_cast<int>(decade * factor));
    } else {
        // On the linear scale the ticks start at 0, the place where the curves start as well.
        xTicks = ticks(vectors, 8);
    }
    for (int v : xTicks) {
        out += line(xAt(v), top + plotHeight, xAt(v), top + plotHeight + 4, "axis");
        out += svgText(xAt(v), top + plotHeight + 16, std::to_string(v),
                       "text-anchor=\"middle\" class=\"tick x-tick\"");
    }
    for (int percent = 0; percent <= 100; percent += 20) {
        out += line(left - 4, yAtPercent(percent), left, yAtPercent(percent), "axis");
        out += line(left, yAtPercent(percent), left + plotWidth, yAtPercent(percent), "grid");
        out += svgText(left - 7, yAtPercent(percent) + 4, std::to_string(percent),
                       "text-anchor=\"end\" class=\"y-tick\"");
    }
    out += svgText(left + plotWidth / 2, top + plotHeight + 36,
                   logarithmic ? "vectors applied (file order, log scale)"
                               : "vectors applied (file order)",
                   "text-anchor=\"middle\" class=\"axis-label\"");
    out += svgText(16, top + plotHeight / 2, "defects detected (%)",
                   "transform=\"rotate(-90 16 " + svgNumber(top + plotHeight / 2) +
                       ")\" text-anchor=\"middle\" class=\"axis-label\"");
    // Steps only where a curve rises, so that long files give short paths. The curve after
    // v + 1 vectors is drawn from vector v + 1 on.
    const auto curve = [&](const std::vector<int>& points, const std::string& cssClass) {
        // On the log scale the path starts at vector 1, which shares its place with 0; a detection
        // by the first vector then shows as a rise on the left edge.
        std::string path = "M" + svgNumber(xAt(logarithmic ? 1 : 0)) + " " + svgNumber(yAt(0));
        int last = 0;
        for (size_t v = 0; v < points.size(); ++v)
            if (points[v] != last) {
                // Level first, then upright: the counts 0, 2, 2, 5 give a step to 2 at vector 2
                // and one to 5 at vector 4, with nothing for vectors 1 and 3.
                path += " H" + svgNumber(xAt(double(v + 1))) + " V" + svgNumber(yAt(points[v]));
                last = points[v];
            }
        // Carries the last level to the right edge, also when the final vectors add nothing.
        path += " H" + svgNumber(xAt(vectors));
        return "<path class=\"curve " + cssClass + "\" d=\"" + path + "\"/>";
    };
    // A method without results gets neither a curve nor a legend entry. The combined curve is
    // drawn last and so lies on top where curves coincide.
    for (Method method : methods)
        if (report.input.results[method]) {
            out += curve(analysis.curves[method], std::string("c-") + methodNames[method]);
            legend.push_back({std::string("k-") + methodNames[method], methodNames[method]});
        }
    out += curve(analysis.eitherCurve, "c-either");
    legend.push_back({"k-either", "either"});
    double x = left;
    out += "<g class=\"legend\">";
    for (const auto& [cssClass, label] : legend) {
        out += line(x, 16, x + 18, 16, "key " + cssClass);
        out += svgText(x + 22, 20, label);
        // The width is estimated from the label's length: "either" takes 40 + 39 = 79 units,
        // including the key line.
        x += 40 + 6.5 * static_cast<double>(label.size());
    }
    return out + "</g></svg>";
}

std::string chipMap(const Report& report) {
    const ReportInput& input = report.input;
    const double cellSize = 14, gap = 60, top = 74, left = 40;
    struct Block {
        uint8_t number;
        int columns, rows;
    };
    // Columns and rows of the two blocks. The sizes 13, 6 and 30 are repeated in the width, the
    // height and the left edge of the second block, so they have to change together.
    const Block blocks[] = {{0x00, 13, 30}, {0x80, 6, 29}};
    const double width = left + (13 + 6) * cellSize + gap + 30;
    const double height = top + 30 * cellSize + 50;
    std::string out = svgOpen(width, height, "chip map");
    out += svgLegend(left, 16,
                     {{voltageOnlyColour.cssClass, "voltage only"},
                      {currentOnlyColour.cssClass, "current only"},
                      {bothColour.cssClass, "both"},
                      {"s-neither", "neither"}});
    out += svgLegend(left, 34,
                     {{"s-reference", "reference cell"},
                      {"s-untested", "not tested"},
                      {"s-other", "other circuits"}});
    // Status of each cell of this circuit.
    const Circuit& own = circuitTable[input.circuit];
    // Filled in layers, later ones replacing earlier ones: untested at first, then the reference
    // cell, then the tested cells. Both lists are indexed by cell number.
    std::vector<std::string> status(static_cast<size_t>(own.cellCount), "s-untested");
    std::vector<std::string> what(static_cast<size_t>(own.cellCount), "not tested");
    status[static_cast<size_t>(referenceCell(input.circuit))] = "s-reference";
    what[static_cast<size_t>(referenceCell(input.circuit))] = "reference cell";
    // Here d counts the tested defects, while input.cells[d] is the cell it belongs to; mixing the
    // two would colour the wrong cells.
    for (size_t d = 0; d < input.cells.size(); ++d) {
        const bool v = report.analysis.defects[voltage][d].detected();
        const bool c = report.analysis.defects[current][d].detected();
        const StatusColour& colour = statusColour(v, c);
        status[static_cast<size_t>(input.cells[d])] =
            &colour == &neitherColour ? "s-neither" : colour.cssClass;
        what[static_cast<size_t>(input.cells[d])] = methodsText(v, c);
    }
    double x0 = left;
    for (const Block& block : blocks) {
        out += svgText(x0 + block.columns * cellSize / 2, top - 22,
                       "block 0x" + std::string(block.number ? "80" : "00"),
                       "text-anchor=\"middle\" class=\"axis-label\"");
        out += svgText(x0 + block.columns * cellSize / 2, top - 8, "column",
                       "text-anchor=\"middle\" class=\"tick\"");
        // Only every second column and every fifth row is numbered, which leaves room for the
        // digits in cells of 14 units.
        for (int c = 0; c < block.columns; c += 2)
            out += svgText(x0 + c * cellSize + cellSize / 2, top + block.rows * cellSize + 12,
                           std::to_string(c), "text-anchor=\"middle\" class=\"tick\"");
        for (int r = 0; r < block.rows; r += 5)
            out += svgText(x0 - 4, top + r * cellSize + 10, std::to_string(r),
                           "text-anchor=\"end\" class=\"tick\"");
        // After the first block x0 is 40 + 182 + 60 = 282, the same value that blockLeft has for
        // the second block below.
        x0 += block.columns * cellSize + gap;
    }
    out += svgText(12, top + 15 * cellSize, "row",
                   "transform=\"rotate(-90 12 " + svgNumber(top + 15 * cellSize) +
                       ")\" text-anchor=\"middle\" class=\"tick\"");
    // Goes through the cells of every circuit, so the rest of the chip appears as background; only
    // the report's own circuit uses the status lists, which are sized for its cells.
    for (int circuit = 0; circuit < circuitCount(); ++circuit) {
        const Circuit& entry = circuitTable[circuit];
        const double blockLeft = entry.block == 0 ? left : left + 13 * cellSize + gap;
        for (int cell = 0; cell < entry.cellCount; ++cell) {
            const Cell& place = entry.cells[cell];
            // A cell without a name is shown as a reference cell.
            const std::string name = place.name ? place.name : "reference cell";
            std::string cssClass = "chip s-other", hover;
            if (circuit == input.circuit) {
                cssClass = "chip " + status[static_cast<size_t>(cell)];
                hover = name + " (" + classLabel(place.defectClass) + ", cell " +
                        std::to_string(cell) + "): " + what[static_cast<size_t>(cell)];
            } else {
                hover = "circuit " + std::to_string(circuit) + " " + entry.name + ", cell " +
                        std::to_string(cell) + " " + name;
            }
            // Column 3, row 5 of the first block lies at x = 40 + 42 = 82 and y = 74 + 70 = 144.
            out += svgRect(blockLeft + place.column * cellSize, top + place.row * cellSize,
                           cellSize - 1, cellSize - 1, cssClass, hover);
        }
    }
    return out + "</svg>";
}
