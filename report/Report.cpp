/*
 * Builds a report from the results read: the analysis, the minimal subsets, the defects' statuses
 * and the places where prediction and file disagree. It also picks the defects worth a diagnosis
 * and words the command for each. Everything per method sits in slots indexed by the method, and a
 * slot is empty when its method was not given, so the loops test it before reading.
 */
#include "Report.h"

#include "Catalogue.h"

#include <future>

namespace {

// A word for a POSIX shell: as it is when it is plain, else in single quotes.
std::string shellWord(const std::string& text) {
    if (!text.empty() && text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                "0123456789._/:+-=") == std::string::npos)
        return text;
    std::string quoted = "'";
    // A single quote cannot stand inside single quotes, so it closes them, adds an escaped quote
    // and opens them again: it's becomes 'it'\''s'. Empty text becomes ''.
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

} // namespace

std::string diagnoseCommand(const ReportInput& input, size_t defect) {
    std::string command = "kerbitdiagnose --circuit " + std::to_string(input.circuit) +
                          " --cell " + std::to_string(input.cells[defect]);
    for (Method method : methods)
        if (input.results[method])
            command += std::string(" --") + methodNames[method] + " " +
                       shellWord(input.results[method]->path);
    return command;
}

std::vector<int> defectsToDiagnose(const Report& report) {
    std::vector<int> list;
    for (size_t d = 0; d < report.input.cells.size(); ++d) {
        bool detected = false;
        for (Method method : methods)
            detected = detected || (report.input.results[method] &&
                                    report.analysis.defects[method][d].detected());
        // Detection by one method is enough to leave a defect out, unless its prediction differs.
        // Without predictions only the undetected defects are listed.
        if (!detected || predictionDiffers(report.input, d))
            list.push_back(static_cast<int>(d));
    }
    return list;
}

bool predictionDiffers(const ReportInput& input, size_t defect) {
    // A method counts only when it has both a result and a prediction; then the whole rows are
    // compared, so one differing vector decides.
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
    // The statuses need only the chip model and the cells, the subsets the solver: at once.
    std::future<std::array<std::optional<std::vector<DefectStatus>>, 2>> statuses;
    // The task holds input and settings by reference, so input must stay unchanged and in place
    // until get(). If the subset search throws, the future's destructor waits for the task before
    // input goes away.
    if (settings.replay)
        statuses = std::async(std::launch::async,
                              [&] { return defectStatuses(input, settings.chip); });
    report.subsets = minimalSubsets(input, settings);
    report.chip = settings.chip;
    report.modelled = settings.replay;
    // The future is valid only if a replay was asked for; get() waits for the task and rethrows
    // what it threw.
    if (statuses.valid())
        report.statuses = statuses.get();
    for (Method method : methods)
        if (input.predicted[method])
            for (const std::vector<uint8_t>& row : *input.predicted[method])
                report.predicted[method].push_back(detectionOf(row));
    for (size_t d = 0; d < input.cells.size(); ++d)
        if (predictionDiffers(input, d))
            report.disagreements.push_back(static_cast<int>(d));
    // Moved last, because the steps above still read input.
    report.input = std::move(input);
    report.version = version;
    return report;
}
