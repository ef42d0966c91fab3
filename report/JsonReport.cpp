/*
 * Writes report.json from a finished Report, piece by piece into a TextOut, so that a large matrix
 * need not be held as one string. Small helpers return finished JSON values, and writeReportJson
 * sets the keys, commas and order around them. A method whose file was not given appears as null,
 * which keeps "not measured" apart from zero. Vectors are numbered from 1 in the output and from 0
 * in memory. Defects are written with their cell numbers, though the data is indexed by position
 * in input.cells.
 */
#include "JsonReport.h"

#include "Catalogue.h"
#include "Svg.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <functional>

namespace {

std::string number(int value) {
    return std::to_string(value);
}

// Gives a fraction with six decimals, so 1 of 3 is 0.333333. A whole of zero gives null, since
// JSON has no way to write the result of a division by zero.
std::string share(int part, int whole) {
    if (whole == 0)
        return "null";
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", double(part) / whole);
    return text;
}

// The item function must return finished JSON, as nothing is quoted or escaped here. The comma
// goes before each item but the first, because JSON allows none after the last; an empty vector
// gives [].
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
        // Voltage comes first in methods, so a comma before the other one is enough.
        if (method != voltage)
            out += ',';
        out += jsonString(methodNames[method]) + ":";
        // The callback runs just for a method whose file was given. This is why the callbacks
        // below may dereference input.results[m] without a test of their own.
        out += input.results[method] ? value(method) : "null";
    }
    return out + "}";
}

// A first index of 4 is written as 5. Without a detection there is no first vector, so it becomes
// null and the stored index is not read.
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

// Turns indices into the vector numbers used in the rest of the file: 0 and 4 become [1,5].
std::string numbersFromOne(const std::vector<int>& indices) {
    return array(indices, [](int v) { return number(v + 1); });
}

} // namespace

// Encodes the raw bytes as a quoted Base64 string. Three bytes make 24 bits, cut into four digits
// of 6 bits; a short last group is filled with '='. "Ma" gives the group 0x4D6100, hence the
// digits 19, 22 and 4 and one filler: "TWE=". The paths are written this way beside their readable
// form, because jsonString passes its text through validUtf8 and this function keeps the bytes as
// they are.
std::string jsonBase64(const std::string& bytes) {
    static const char digits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out = "\"";
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t left = bytes.size() - i;
        // The step through unsigned char matters where char is signed: a byte from 0x80 up would
        // otherwise be widened with ones and spoil the other bits of the group.
        uint32_t group = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
        if (left > 1)
            group |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        if (left > 2)
            group |= static_cast<unsigned char>(bytes[i + 2]);
        out += digits[(group >> 18) & 63];
        out += digits[(group >> 12) & 63];
        out += left > 1 ? digits[(group >> 6) & 63] : '=';
        out += left > 2 ? digits[group & 63] : '=';
    }
    return out + "\"";
}

std::string jsonString(const std::string& raw) {
    const std::string text = validUtf8(raw);
    std::string out = "\"";
    // Read as unsigned, the bytes of a multi-byte character stay above 0x20. As signed values they
    // would be negative and be taken for control characters.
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

// Collects the same output in memory, for callers that want a string; for a large report the whole
// matrix is then held at once.
std::string reportJson(const Report& report) {
    StringOut out;
    writeReportJson(report, out);
    return out.str();
}

// Writes the one top-level object from start to end. Each piece carries its own comma, so a new
// key must bring one too, and the last key before the closing brace must have none.
void writeReportJson(const Report& report, TextOut& out) {
    const ReportInput& input = report.input;
    const Analysis& analysis = report.analysis;
    const Circuit& circuit = circuitTable[input.circuit];
    const bool predicting = input.predicted[voltage] || input.predicted[current];
    out += "{\n";
    out += "\"schema\":\"kerbitreport/2\",\n";
    out += "\"version\":" + jsonString(report.version) + ",\n";
    out += "\"circuit\":{\"number\":" + number(input.circuit) +
           ",\"name\":" + jsonString(circuit.name) +
           ",\"description\":" + jsonString(circuit.description) +
           ",\"block\":" + number(circuit.block) + ",\"inputs\":" + number(circuit.inputCount) +
           ",\"outputs\":" + number(circuit.outputCount) + "},\n";
    out += "\"selection\":" + jsonString(input.saf ? "stuck-at" : "all") + ",\n";
    out += "\"files\":" +
           perMethod(input, [&](Method m) { return jsonString(input.results[m]->path); }) + ",\n";
    out += "\"filesBase64\":" +
           perMethod(input, [&](Method m) { return jsonBase64(input.results[m]->path); }) + ",\n";
    out += "\"coverageLines\":" +
           perMethod(input,
                     [&](Method m) {
                         const auto& line = input.results[m]->coverageLine;
                         return line ? jsonString(*line) : std::string("null");
                     }) +
           ",\n";

    const Split& s = analysis.summary;
    // With one method, "both" and the split would count the other as detecting nothing.
    const bool bothMethods = input.results[voltage] && input.results[current];
    // The counts per method add "both" to the method's own "only" count: voltageOnly 3 and both 5
    // give 8. "either" is the total without "neither", which also holds with one file, so it is
    // written in both cases.
    out +=
        "\"summary\":{\"vectors\":" + number(analysis.vectorCount) +
        ",\"defects\":" + number(analysis.defectCount) + ",\"detected\":" +
        perMethod(input,
                  [&](Method m) {
                      return number(m == voltage ? s.voltageOnly + s.both : s.currentOnly + s.both);
                  }) +
        ",\"both\":" + (bothMethods ? number(s.both) : "null") +
        ",\"either\":" + number(s.total() - s.neither) +
        ",\"neither\":" + number(s.neither) +
        ",\"split\":" + (bothMethods ? splitJson(s) : "null") + ",\"share\":" +
        perMethod(input,
                  [&](Method m) {
                      return share(m == voltage ? s.voltageOnly + s.both : s.currentOnly + s.both,
                                   analysis.defectCount);
                  }) +
        ",\"shareEither\":" + share(s.total() - s.neither, analysis.defectCount) + "},\n";

    out += "\"classes\":" +
           array(analysis.classes,
                 [&](const ClassSplit& c) {
                     return "{\"class\":" + jsonString(c.label) +
                            ",\"split\":" + (bothMethods ? splitJson(c.split) : "null") + "}";
                 }) +
           ",\n";

    // Computed once before the loop. The binary search below needs these positions in ascending
    // order.
    const std::vector<int> diagnosed = defectsToDiagnose(report);
    out += "\"defects\":[\n";
    // Here d is the fault-table column and input.cells[d] the number of the cell in the catalogue.
    // Both are written, as "faultColumn" and "cell", so that a reader can join either one.
    for (size_t d = 0; d < input.cells.size(); ++d) {
        const Cell& cell = circuit.cells[input.cells[d]];
        if (d > 0)
            out += ",\n";
        out += "{\"cell\":" + number(input.cells[d]) + ",\"name\":" + jsonString(cell.name) +
               ",\"class\":" + jsonString(classLabel(cell.defectClass)) +
               ",\"block\":" + number(circuit.block) + ",\"column\":" + number(cell.column) +
               ",\"row\":" + number(cell.row) + ",\"faultColumn\":" + number(int(d)) +
               ",\"observed\":" +
               perMethod(input, [&](Method m) { return detectionJson(analysis.defects[m][d]); }) +
               ",\"status\":" + perMethod(input, [&](Method m) {
                   // A method can have a file and still have no statuses, when no chip model was
                   // applied, so this needs a test beyond the one in perMethod.
                   if (!report.statuses[m])
                       return std::string("null");
                   const DefectStatus& status = (*report.statuses[m])[d];
                   // A state that has no vector or predecessor leaves the text empty; null says so
                   // more clearly than an empty string.
                   const auto text = [](const std::string& t) {
                       return t.empty() ? std::string("null") : jsonString(t);
                   };
                   return "{\"state\":" + jsonString(stateKey(status.state)) +
                          ",\"vector\":" + text(status.vector) +
                          ",\"predecessor\":" + text(status.predecessor) + "}";
               }) +
               ",\"diagnose\":" +
               (std::binary_search(diagnosed.begin(), diagnosed.end(), static_cast<int>(d))
                    ? jsonString(diagnoseCommand(input, d))
                    : std::string("null"));
        // The two keys are left out altogether without a prediction. With one for a single method,
        // the other method's entry is null, and predictionAgrees is one answer for the defect as a
        // whole.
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
    // "detects" counts the defects this vector detects and "new" comes from the row's fresh count;
    // both are given per method, in file order.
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

    // "proven" is the solver's flag alone, while "exactlySmallest" also asks that the subset was
    // minimised under its final windows. A subset that was extended and not minimised again can
    // therefore be proven and still not exactly smallest.
    out += "\"subsets\":" +
           array(report.subsets,
                 [&](const VectorSubset& subset) {
                     return "{\"methods\":" + jsonString(subset.methods) +
                            ",\"file\":" + jsonString(subset.fileName) +
                            ",\"fullSize\":" + number(analysis.vectorCount) +
                            ",\"exact\":" + numbersFromOne(subset.exact) +
                            ",\"proven\":" + (subset.proven ? "true" : "false") +
                            ",\"exactlySmallest\":" +
                            (subset.proven && subset.reminimised ? "true" : "false") +
                            ",\"firstSize\":" + number(subset.firstSize) +
                            ",\"extendedBy\":" + number(subset.extendedBy) +
                            ",\"rounds\":" + number(subset.rounds) +
                            ",\"confirmedOnModel\":" + (subset.confirmed ? "true" : "false") +
                            ",\"model\":" + (subset.setup.empty() ? std::string("null")
                                                                  : jsonString(subset.setup)) +
                            ",\"unconfirmed\":" +
                            array(subset.unconfirmed,
                                  [&](const UnconfirmedDetection& u) {
                                      return "{\"method\":" +
                                             jsonString(methodNames[u.method]) + ",\"cell\":" +
                                             number(input.cells[static_cast<size_t>(u.defect)]) +
                                             "}";
                                  }) +
                            ",\"greedy\":" + numbersFromOne(subset.greedy) + "}";
                 }) +
           ",\n";
    // The detection matrix: per method, per defect, the detecting vectors (from 1), written
    // as it goes (10^6 vectors make tens of megabytes).
    out += "\"matrix\":{";
    // A method without a file has to be written as null here by hand, since perMethod would build
    // the whole grid as one string first.
    for (Method m : methods) {
        out += std::string(m == voltage ? "" : ",") + jsonString(methodNames[m]) + ":";
        if (!input.results[m]) {
            out += "null";
            continue;
        }
        out += "[";
        const DetectionGrid& grid = input.results[m]->detected;
        for (size_t d = 0; d < grid.size(); ++d) {
            // Each defect starts on its own line, and the comma belongs to the line break before
            // it. Rows follow input.cells, so grid row d is labelled with input.cells[d].
            out += (d ? ",\n{\"cell\":" : "\n{\"cell\":") + number(input.cells[d]) +
                   ",\"vectors\":[";
            bool first = true;
            // Room for a comma and the 20 digits a 64-bit number can have. The number is formed in
            // this buffer, which avoids building a string for each detection.
            char digits[24];
            for (size_t v = 0; v < grid[d].size(); ++v)
                if (grid[d][v]) {
                    char* at = digits;
                    if (!first)
                        *at++ = ',';
                    at = std::to_chars(at, digits + sizeof digits, v + 1).ptr;
                    // to_chars writes no terminator, so the length is taken from the end pointer
                    // it returned.
                    out += std::string_view(digits, static_cast<size_t>(at - digits));
                    first = false;
                }
            out += "]}";
        }
        out += "]";
    }
    out += "},\n";
    out += "\"removedFiles\":" +
           array(report.removedFiles, [](const std::string& name) { return jsonString(name); }) +
           ",\n";
    out += "\"warnings\":" +
           array(input.warnings, [](const std::string& text) { return jsonString(text); }) + ",\n";
    out += "\"statusModel\":" +
           (report.modelled ? jsonString(chipSetupText(report.chip)) : std::string("null")) +
           ",\n";
    out += "\"predicted\":" + std::string(predicting ? "true" : "false") + ",\n";
    // The positions are turned into cell numbers, so these entries match the "cell" values in
    // "defects".
    out += "\"disagreements\":" +
           array(report.disagreements,
                 [&](int d) { return number(input.cells[static_cast<size_t>(d)]); }) +
           "\n";
    out += "}\n";
}
