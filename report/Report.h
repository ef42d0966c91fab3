// One report: what was read, what the analysis made of it, and the minimal subsets.
#pragma once

#include "Analysis.h"
#include "Detections.h"
#include "Subsets.h"

#include <array>
#include <string>
#include <vector>

struct Report {
    ReportInput input;
    Analysis analysis;
    std::vector<VectorSubset> subsets;
    // With predictions: per method given, what the model predicts per defect, and the
    // defects (indices into input.cells) where any vector's prediction differs from the file.
    std::array<std::vector<DefectDetection>, 2> predicted;
    std::vector<int> disagreements;
    std::string version; // of kerbitreport, for the page's footer
};

// Analyses the input and finds its subsets.
Report makeReport(ReportInput input, const std::string& version);

// Whether the defect's predicted detections differ from the observed ones in any method.
bool predictionDiffers(const ReportInput& input, size_t defect);
