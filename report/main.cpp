// kerbitreport: which vectors detect which defects, by voltage and by current, as tables and
// pictures, from the result files of kerbittest's defect testing.
#include "Campaign.h"
#include "LotReport.h"
#include "Compare.h"
#include "OutputSet.h"
#include "Prediction.h"
#include "ProgramMain.h"
#include "TerminationSignals.h"
#include "Report.h"
#include "ReportError.h"
#include "ReportFiles.h"
#include "ReportOptions.h"
#include "ResultFiles.h"
#include "SolverProgress.h"

#include <csignal>
#include <cstdio>
#include <unistd.h>

#ifndef KERBIT_VERSION_TEXT
// Used when the build does not define the version; the text goes into the reports and the
// --version answer.
#define KERBIT_VERSION_TEXT "unknown"
#endif

namespace {

// Files go into a temporary folder until the set is put in place (the signals wait while it
// is), so the process can end at once with the conventional status, leaving nothing behind.
void catchTermination() {
    endOnTerminationSignals(cleanUpOutputOnSignal);
    // A file-size limit is a failing write (and an earlier report left as it was), not a kill.
    signal(SIGXFSZ, SIG_IGN);
}

void progress(const ReportOptions& options, const char* text) {
    // Written to stderr, and only when that is a terminal, so logs stay short and stdout carries
    // just the path of the report.
    if (!options.quiet && isatty(STDERR_FILENO))
        std::fprintf(stderr, "kerbitreport: %s\n", text);
}

// The replay flag keeps its default of true, so subsets are replayed on the chip given here. With
// --quiet the progress callback stays unset. The callback comes from the caller's solverProgress,
// which should therefore live as long as the settings are in use.
SubsetSettings subsetSettings(const ReportOptions& options, SolverProgress& solverProgress) {
    SubsetSettings settings;
    settings.limits.seconds = options.subsetSeconds;
    settings.chip.parameters = options.parameters;
    if (!options.quiet)
        settings.limits.progress = solverProgress.callback();
    return settings;
}

int singleReport(const ReportOptions& options) {
    ReportInput input =
        readResultFiles(options.circuit, options.saf, {options.voltage, options.current});
    std::vector<std::string> inputs;
    // Either method may be absent; only the files actually given are compared with the output.
    for (const auto& path : {options.voltage, options.current})
        if (path)
            inputs.push_back(*path);
    // Checked before the prediction and the solving, so that a refused output folder costs none of
    // the long work.
    refuseOutputHoldingInputs(options.output, inputs);
    for (const std::string& warning : input.warnings)
        std::fprintf(stderr, "kerbitreport: warning: %s\n", warning.c_str());
    SolverProgress solverProgress;
    const SubsetSettings settings = subsetSettings(options, solverProgress);
    // Predictions must be stored in the input before makeReport takes it over. They use the same
    // chip setup as the subset replay, so both speak of one model, and a method without results
    // gets none.
    if (options.predict)
        for (Method method : methods)
            if (input.results[method]) {
                progress(options, method == voltage ? "predicting the voltage run"
                                                    : "predicting the current run");
                input.predicted[method] = predictDetections(input.circuit, input.cells,
                                                            input.inputs, method, settings.chip);
            }
    progress(options, "finding the smallest vector subsets and replaying them on the chip model");
    // The input is moved into the report, so nothing below may read it.
    Report report = makeReport(std::move(input), KERBIT_VERSION_TEXT, settings);
    solverProgress.finish();
    // The stale files are looked up before the new set is written, and recorded in the report so
    // that the writer receives them with it.
    report.removedFiles = staleSubsetFiles(report, options.output);
    writeReportFiles(report, options.output);
    if (!options.quiet) {
        // Both "out" and "out/" print as out/report.html.
        const std::string base =
            options.output.ends_with('/') ? options.output : options.output + "/";
        std::printf("%sreport.html\n", base.c_str());
    }
    return 0;
}

int runReport(int argc, char** argv) {
    const ReportOptions options = parseReportOptions(argc, argv);
    // Help and version come before any work and win over every other option. After them a campaign
    // folder takes precedence over a comparison, and a single report is what remains.
    if (options.help) {
        std::fputs(reportUsage().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("kerbitreport %s\n", KERBIT_VERSION_TEXT);
        return 0;
    }
    if (options.campaign)
        return isLotFolder(*options.campaign) ? lotReport(options, KERBIT_VERSION_TEXT)
                                              : campaignReport(options, KERBIT_VERSION_TEXT);
    if (!options.compare.empty())
        return compareReport(options, KERBIT_VERSION_TEXT);
    return singleReport(options);
}

} // namespace

int main(int argc, char** argv) {
    // Installed before the options are read, so the handling is in place before any output can be
    // begun.
    catchTermination();
    try {
        return runReport(argc, argv);
    } catch (const ReportError& error) {
        // The error carries its own exit status; only status 2 adds the pointer to --help.
        std::fprintf(stderr, "kerbitreport: %s\n", error.what());
        if (error.status == 2)
            std::fputs("Try 'kerbitreport --help' for more information.\n", stderr);
        return error.status;
    } catch (const std::bad_alloc&) {
        std::fputs("kerbitreport: out of memory\n", stderr);
        return 1;
    }
}
