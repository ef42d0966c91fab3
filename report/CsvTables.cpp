/*
 * Turns a Report into three CSV texts: one row per tested defect, one per vector, and one per
 * detecting vector and cell pair. The defect table is built whole as a string, while the vector
 * and matrix tables are written piece by piece to a TextOut, their string forms wrapping the same
 * writers around a StringOut. Rows of the first two go through a shared helper that sets commas
 * and the line end. Indices count from 0 in memory, and vector numbers gain 1 on output.
 */
#include "CsvTables.h"

#include "Catalogue.h"

namespace {

// Joins the fields as they are, so text that may need quoting must pass through csvField first. An
// empty field still gets its comma, which keeps later columns in place.
void join(std::string& out, std::initializer_list<std::string> fields) {
    bool first = true;
    for (const std::string& field : fields) {
        if (!first)
            out += ',';
        out += field;
        first = false;
    }
    out += '\n';
}

std::string number(int value) {
    return std::to_string(value);
}

// detected, vectors, first; empty when there is nothing to tell.
std::array<std::string, 3> detectionFields(bool given, const DefectDetection& detection) {
    if (!given)
        return {"", "", ""};
    return {detection.detected() ? "1" : "0", number(detection.vectors),
            detection.detected() ? number(detection.first + 1) : ""};
}

} // namespace

std::string csvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    // A quote inside the text is doubled, so a"b becomes "a""b".
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

std::string defectsCsv(const Report& report) {
    const ReportInput& input = report.input;
    // One predicted method is enough to add all seven columns; the other method's fields then stay
    // empty.
    const bool predicting = input.predicted[voltage] || input.predicted[current];
    std::string out;
    out += "cell,name,class,block,column,row,fault_column,"
           "voltage_detected,current_detected,voltage_vectors,current_vectors,"
           "voltage_first,current_first";
    if (predicting)
        out += ",predicted_voltage_detected,predicted_current_detected,"
               "predicted_voltage_vectors,predicted_current_vectors,"
               "predicted_voltage_first,predicted_current_first,prediction_agrees";
    out += '\n';
    const Circuit& circuit = circuitTable[input.circuit];
    for (size_t d = 0; d < input.cells.size(); ++d) {
        const Cell& cell = circuit.cells[input.cells[d]];
        // The analysis entry is indexed before the given flag is looked at, so it must exist for
        // both methods.
        const auto v = detectionFields(input.results[voltage].has_value(),
                                       report.analysis.defects[voltage][d]);
        const auto c = detectionFields(input.results[current].has_value(),
                                       report.analysis.defects[current][d]);
        std::string row;
        // The order here must follow the header, voltage and current alternating. The fault_column
        // value is d itself, counted from 0.
        join(row, {number(input.cells[d]), csvField(cell.name), classLabel(cell.defectClass),
                   number(circuit.block), number(cell.column), number(cell.row), number(int(d)),
                   v[0], c[0], v[1], c[1], v[2], c[2]});
        if (predicting) {
            // Drops the line end that join added, so the predicted fields continue the same row;
            // the second join ends it again.
            row.pop_back();
            const auto pv = input.predicted[voltage]
                                ? detectionFields(true, report.predicted[voltage][d])
                                : detectionFields(false, {});
            const auto pc = input.predicted[current]
                                ? detectionFields(true, report.predicted[current][d])
                                : detectionFields(false, {});
            row += ',';
            join(row, {pv[0], pc[0], pv[1], pc[1], pv[2], pc[2],
                       predictionDiffers(input, d) ? "0" : "1"});
        }
        out += row;
    }
    return out;
}

std::string vectorsCsv(const Report& report) {
    StringOut out;
    writeVectorsCsv(report, out);
    return out.str();
}

void writeVectorsCsv(const Report& report, TextOut& out) {
    const ReportInput& input = report.input;
    out += "vector,inputs,voltage_detects,current_detects,voltage_new,current_new\n";
    for (size_t v = 0; v < input.inputs.size(); ++v) {
        const VectorRow& row = report.analysis.vectors[v];
        // Leaves the field empty for a method without results, where a 0 would claim that nothing
        // was detected.
        const auto field = [&](Method method, int value) {
            return input.results[method] ? number(value) : std::string();
        };
        std::string line;
        join(line, {number(int(v) + 1), input.inputs[v], field(voltage, row.detects[voltage]),
                    field(current, row.detects[current]), field(voltage, row.fresh[voltage]),
                    field(current, row.fresh[current])});
        out += line;
    }
}

std::string matrixCsv(const Report& report) {
    StringOut out;
    writeMatrixCsv(report, out);
    return out.str();
}

void writeMatrixCsv(const Report& report, TextOut& out) {
    const ReportInput& input = report.input;
    out += "method,vector,cell,detected\n";
    for (Method method : methods) {
        if (!input.results[method])
            continue;
        const DetectionGrid& grid = input.results[method]->detected;
        const std::string name = methodNames[method];
        // The end of each cell's row is built once per method, since it is the same for every
        // vector: cell 17 gives ",17,1" and a line end.
        std::vector<std::string> cells;
        for (int cell : input.cells)
            cells.push_back("," + std::to_string(cell) + ",1\n");
        for (size_t v = 0; v < input.inputs.size(); ++v) {
            const std::string head = name + "," + std::to_string(v + 1);
            // The grid is indexed by defect, then vector; looping over vectors outside gives rows
            // in vector order.
            for (size_t d = 0; d < grid.size(); ++d)
                if (grid[d][v]) {
                    out += head;
                    out += cells[d];
                }
        }
    }
}
