// One report: what was read, what the analysis made of it, and the minimal subsets.
#pragma once

#include "Analysis.h"
#include "Detections.h"
#include "DefectStatus.h"
#include "Prediction.h"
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
    // Subset files of an earlier report in the output folder that this one does not write;
    // they are removed with the move, and the page says so.
    std::vector<std::string> removedFiles;
    // The chip model the subsets were replayed on and the statuses predicted from; false when
    // the results come from a board of another model (nothing to replay on).
    ChipSetup chip;
    bool modelled = true;
    // Per method given: each tested defect's status (detected, or why not).
    std::array<std::optional<std::vector<DefectStatus>>, 2> statuses;
};

// Analyses the input and finds its subsets, replayed on the chip `settings.chip`.
Report makeReport(ReportInput input, const std::string& version,
                  const SubsetSettings& settings = {});

// The command that diagnoses a tested defect (index into input.cells) from this report's files.
std::string diagnoseCommand(const ReportInput& input, size_t defect);

// The defects (indices into input.cells) a diagnosis is offered for: those no given method
// detects (undetected), and those whose prediction (--predict) differs from the file
// (unexpected).
std::vector<int> defectsToDiagnose(const Report& report);

// Whether the defect's predicted detections differ from the observed ones in any method.
bool predictionDiffers(const ReportInput& input, size_t defect);
