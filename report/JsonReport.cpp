#include "JsonReport.h"

#include "Catalogue.h"

#include <cstdio>
#include <functional>

namespace {

std::string number(int value) {
    return std::to_string(value);
}

std::string share(int part, int whole) {
    if (whole == 0)
        return "null";
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", double(part) / whole);
    return text;
}

template <class T, class Item> std::string array(const std::vector<T>& items, Item item) {
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            out += ',';
        out += item(items[i]);
    }
    return out + "]";
}

// {"voltage": ..., "current": ...} with null for a method whose file was not given.
std::string perMethod(const ReportInput& input, const std::function<std::string(Method)>& value) {
    std::string out = "{";
    for (Method method : methods) {
        if (method != voltage)
            out += ',';
        out += jsonString(methodNames[method]) + ":";
        out += input.results[method] ? value(method) : "null";
    }
    return out + "}";
}

std::string detectionJson(const DefectDetection& detection) {
    return "{\"detected\":" + std::string(detection.detected() ? "true" : "false") +
           ",\"vectors\":" + number(detection.vectors) +
           ",\"first\":" + (detection.detected() ? number(detection.first + 1) : "null") + "}";
}

std::string splitJson(const Split& split) {
    return "{\"voltageOnly\":" + number(split.voltageOnly) +
           ",\"currentOnly\":" + number(split.currentOnly) + ",\"both\":" + number(split.both) +
           ",\"neither\":" + number(split.neither) + "}";
}

std::string numbersFromOne(const std::vector<int>& indices) {
    return array(indices, [](int v) { return number(v + 1); });
}

} // namespace

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string reportJson(const Report& report) {
    const ReportInput& input = report.input;
    const Analysis& analysis = report.analysis;
    const Circuit& circuit = circuitTable[input.circuit];
    const bool predicting = input.predicted[voltage] || input.predicted[current];
    std::string out = "{\n";
    out += "\"schema\":\"kerbitreport/1\",\n";
    out += "\"version\":" + jsonString(report.version) + ",\n";
    out += "\"circuit\":{\"number\":" + number(input.circuit) +
           ",\"name\":" + jsonString(circuit.name) +
           ",\"description\":" + jsonString(circuit.description) +
           ",\"block\":" + number(circuit.block) + ",\"inputs\":" + number(circuit.inputCount) +
           ",\"outputs\":" + number(circuit.outputCount) + "},\n";
    out += "\"selection\":" + jsonString(input.saf ? "stuck-at" : "all") + ",\n";
    out += "\"files\":" +
           perMethod(input, [&](Method m) { return jsonString(input.results[m]->path); }) + ",\n";
    out += "\"coverageLines\":" +
           perMethod(input,
                     [&](Method m) {
                         const auto& line = input.results[m]->coverageLine;
                         return line ? jsonString(*line) : std::string("null");
                     }) +
           ",\n";

    const Split& s = analysis.summary;
    out +=
        "\"summary\":{\"vectors\":" + number(analysis.vectorCount) +
        ",\"defects\":" + number(analysis.defectCount) + ",\"detected\":" +
        perMethod(input,
                  [&](Method m) {
                      return number(m == voltage ? s.voltageOnly + s.both : s.currentOnly + s.both);
                  }) +
        ",\"both\":" + number(s.both) + ",\"either\":" + number(s.total() - s.neither) +
        ",\"neither\":" + number(s.neither) + ",\"split\":" + splitJson(s) + ",\"share\":" +
        perMethod(input,
                  [&](Method m) {
                      return share(m == voltage ? s.voltageOnly + s.both : s.currentOnly + s.both,
                                   analysis.defectCount);
                  }) +
        ",\"shareEither\":" + share(s.total() - s.neither, analysis.defectCount) + "},\n";

    out += "\"classes\":" +
           array(analysis.classes,
                 [](const ClassSplit& c) {
                     return "{\"class\":" + jsonString(c.label) +
                            ",\"split\":" + splitJson(c.split) + "}";
                 }) +
           ",\n";

    out += "\"defects\":[\n";
    for (size_t d = 0; d < input.cells.size(); ++d) {
        const Cell& cell = circuit.cells[input.cells[d]];
        if (d > 0)
            out += ",\n";
        out += "{\"cell\":" + number(input.cells[d]) + ",\"name\":" + jsonString(cell.name) +
               ",\"class\":" + jsonString(classLabel(cell.defectClass)) +
               ",\"block\":" + number(circuit.block) + ",\"column\":" + number(cell.column) +
               ",\"row\":" + number(cell.row) + ",\"faultColumn\":" + number(int(d)) +
               ",\"observed\":" +
               perMethod(input, [&](Method m) { return detectionJson(analysis.defects[m][d]); });
        if (predicting) {
            out += ",\"predicted\":" + perMethod(input, [&](Method m) {
                       return input.predicted[m] ? detectionJson(report.predicted[m][d])
                                                 : std::string("null");
                   });
            out += ",\"predictionAgrees\":" +
                   std::string(predictionDiffers(input, d) ? "false" : "true");
        }
        out += "}";
    }
    out += "],\n";

    out += "\"vectors\":[\n";
    for (size_t v = 0; v < input.inputs.size(); ++v) {
        const VectorRow& row = analysis.vectors[v];
        if (v > 0)
            out += ",\n";
        out +=
            "{\"number\":" + number(int(v) + 1) + ",\"inputs\":" + jsonString(input.inputs[v]) +
            ",\"detects\":" + perMethod(input, [&](Method m) { return number(row.detects[m]); }) +
            ",\"new\":" + perMethod(input, [&](Method m) { return number(row.fresh[m]); }) + "}";
    }
    out += "],\n";

    const auto curve = [](const std::vector<int>& points) {
        return array(points, [](int p) { return number(p); });
    };
    out += "\"curves\":{\"detected\":" +
           perMethod(input, [&](Method m) { return curve(analysis.curves[m]); }) +
           ",\"either\":" + curve(analysis.eitherCurve) + "},\n";

    out += "\"subsets\":" +
           array(report.subsets,
                 [&](const VectorSubset& subset) {
                     return "{\"methods\":" + jsonString(subset.methods) +
                            ",\"file\":" + jsonString(subset.fileName) +
                            ",\"fullSize\":" + number(analysis.vectorCount) +
                            ",\"exact\":" + numbersFromOne(subset.exact) +
                            ",\"proven\":" + (subset.proven ? "true" : "false") +
                            ",\"greedy\":" + numbersFromOne(subset.greedy) + "}";
                 }) +
           ",\n";
    out += "\"predicted\":" + std::string(predicting ? "true" : "false") + ",\n";
    out += "\"disagreements\":" +
           array(report.disagreements,
                 [&](int d) { return number(input.cells[static_cast<size_t>(d)]); }) +
           "\n";
    out += "}\n";
    return out;
}
