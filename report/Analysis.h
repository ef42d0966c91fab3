// The figures of a report: per defect, per vector, per class, and the coverage curves.
#pragma once

#include "Detections.h"

#include <array>
#include <string>
#include <vector>

// How one method fared against one defect.
struct DefectDetection {
    int vectors = 0; // number of detecting vectors
    int first = -1;  // the first detecting vector, -1 when none
    bool detected() const { return vectors > 0; }
};

// The four-way split of a set of defects by the methods that detect them. A method whose file
// was not given detects nothing.
struct Split {
    int voltageOnly = 0;
    int currentOnly = 0;
    int both = 0;
    int neither = 0;
    int total() const { return voltageOnly + currentOnly + both + neither; }
    void add(bool byVoltage, bool byCurrent);
};

struct ClassSplit {
    int defectClass;
    std::string label;
    Split split;
};

struct VectorRow {
    std::array<int, 2> detects{}; // defects the vector detects, per method
    std::array<int, 2> fresh{};   // of those, defects no earlier vector detected
};

struct Analysis {
    int vectorCount = 0;
    int defectCount = 0;
    // [method][defect]; all zero for a method whose file was not given.
    std::array<std::vector<DefectDetection>, 2> defects;
    std::vector<VectorRow> vectors;
    Split summary;
    std::vector<ClassSplit> classes; // the tested classes: stuck-at, short, open
    // Defects detected after the first v + 1 vectors, per method and by either.
    std::array<std::vector<int>, 2> curves;
    std::vector<int> eitherCurve;
};

Analysis analyse(const ReportInput& input);

// "stuck-at", "short", "open", or "reference", as the catalogue derives a cell's class.
const char* classLabel(int defectClass);

// How many vectors from the start of the file the curve needs to hold at least `share` (0 to 1)
// of its last value: 0 when the last value is 0.
int vectorsToReach(const std::vector<int>& curve, double share);

// The tested defects detected by a given method (or by the model's prediction) in a grid.
DefectDetection detectionOf(const std::vector<uint8_t>& row);
