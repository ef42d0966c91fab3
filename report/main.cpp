// kerbitreport: which vectors detect which defects, by voltage and by current, as tables and
// pictures, from the result files of kerbittest's defect testing.
#include "Prediction.h"
#include "Report.h"
#include "ReportError.h"
#include "ReportFiles.h"
#include "ReportOptions.h"
#include "ResultFiles.h"

#include <csignal>
#include <cstdio>
#include <unistd.h>

#ifndef KERBIT_VERSION_TEXT
#define KERBIT_VERSION_TEXT "unknown"
#endif

namespace {

// Nothing is half written when a signal comes (files are put in place whole, with the
// signals held meanwhile), so the process can end at once with the conventional status.
extern "C" void endOnSignal(int signal) {
    _exit(128 + signal);
}

void catchTermination() {
    struct sigaction action {};
    action.sa_handler = endOnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void progress(const ReportOptions& options, const char* text) {
    if (!options.quiet && isatty(STDERR_FILENO))
        std::fprintf(stderr, "kerbitreport: %s\n", text);
}

int runReport(int argc, char** argv) {
    const ReportOptions options = parseReportOptions(argc, argv);
    if (options.help) {
        std::fputs(reportUsage().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("kerbitreport %s\n", KERBIT_VERSION_TEXT);
        return 0;
    }
    ReportInput input =
        readResultFiles(options.circuit, options.saf, {options.voltage, options.current});
    if (options.predict)
        for (Method method : methods)
            if (input.results[method]) {
                progress(options, method == voltage ? "predicting the voltage run"
                                                    : "predicting the current run");
                input.predicted[method] = predictDetections(
                    input.circuit, input.cells, input.inputs, method, options.parameters);
            }
    progress(options, "finding the smallest vector subsets");
    const Report report = makeReport(std::move(input), KERBIT_VERSION_TEXT);
    writeReportFiles(report, options.output);
    if (!options.quiet) {
        const std::string base =
            options.output.ends_with('/') ? options.output : options.output + "/";
        std::printf("%sreport.html\n", base.c_str());
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    catchTermination();
    try {
        return runReport(argc, argv);
    } catch (const ReportError& error) {
        std::fprintf(stderr, "kerbitreport: %s\n", error.what());
        if (error.status == 2)
            std::fputs("Try 'kerbitreport --help' for more information.\n", stderr);
        return error.status;
    } catch (const std::bad_alloc&) {
        std::fputs("kerbitreport: out of memory\n", stderr);
        return 1;
    }
}
