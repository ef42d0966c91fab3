#include "Report.h"

bool predictionDiffers(const ReportInput& input, size_t defect) {
    for (Method method : methods)
        if (input.results[method] && input.predicted[method] &&
            input.results[method]->detected[defect] != (*input.predicted[method])[defect])
            return true;
    return false;
}

Report makeReport(ReportInput input, const std::string& version,
                  const SubsetSettings& settings) {
    Report report;
    report.analysis = analyse(input);
    report.subsets = minimalSubsets(input, settings);
    report.chip = settings.chip;
    for (Method method : methods)
        if (input.predicted[method])
            for (const std::vector<uint8_t>& row : *input.predicted[method])
                report.predicted[method].push_back(detectionOf(row));
    for (size_t d = 0; d < input.cells.size(); ++d)
        if (predictionDiffers(input, d))
            report.disagreements.push_back(static_cast<int>(d));
    report.input = std::move(input);
    report.version = version;
    return report;
}
