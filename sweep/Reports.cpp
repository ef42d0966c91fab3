/*
 * Ends a campaign by running kerbitreport and writing index.html. writeReports() runs the program
 * first, because the index links only to report pages that exist by then. It next reads each job's
 * result file, takes the coverage line out with coverageOf() and gathers the lines into one row
 * per circuit, which indexPage() turns into HTML. Most failures are collected in the outcome and
 * the index is still written; a signal during kerbitreport ends the work at once.
 */
#include "Reports.h"

#include "CampaignFolder.h"
#include "ChildProcess.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace {

constexpr std::size_t resultLimit = std::size_t(1) << 30;

// Pads to two digits, so 7 gives "c07" and 11 gives "c11". The name must equal the folder
// kerbitreport writes, or the index finds no report to link.
std::string circuitFolder(int circuit) {
    char name[16];
    std::snprintf(name, sizeof name, "c%02d", circuit);
    return name;
}

} // namespace

std::string coverageOf(const std::string& text) {
    // The last occurrence counts if the keyword appears more than once.
    const std::size_t keyword = text.rfind(".COVERAGE");
    if (keyword == std::string::npos) {
        return "";
    }
    // 9 is the length of ".COVERAGE"; blank lines between the keyword and the figures are skipped.
    const std::size_t start = text.find_first_not_of(" \t\r\n", keyword + 9);
    if (start == std::string::npos) {
        return "";
    }
    // No line break means the text ends with this line, and the rest of it is taken.
    const std::size_t end = text.find_first_of("\r\n", start);
    const std::string line =
        text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // indexPage() inserts this line without escaping, so one character outside the list rejects
    // the whole line instead of being removed from it.
    const bool plain = std::all_of(line.begin(), line.end(), [](char c) {
        return (c >= '0' && c <= '9') || c == ' ' || c == '/' || c == '=' || c == '.' || c == '%';
    });
    return plain ? line : "";
}

// Each row must hold one coverage entry per method, in the order of `methods`: the cells are
// written in sequence under the headings, and a missing entry would shift the report link into a
// method's column.
std::string indexPage(const std::vector<IndexChip>& chips, const std::vector<Method>& methods,
                      const std::string& selection, bool campaignReport) {
    std::string page = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<title>Kerbit campaign</title>\n<style>\n"
                       "body{font-family:sans-serif;margin:2em}\n"
                       "table{border-collapse:collapse}\n"
                       "th,td{border:1px solid #999;padding:.3em .8em;text-align:left}\n"
                       "th{background:#eee}\n</style>\n</head>\n<body>\n"
                       "<h1>Kerbit campaign</h1>\n<p>Defect testing: " +
                       selection +
                       ". Coverage: points / (2 &times; defects tested), as kerbittest "
                       "writes it.</p>\n";
    if (campaignReport) {
        page += "<p><a href=\"reports/index.html\">The campaign's report</a>: coverage per chip, "
                "the defects whose detection differs across chips, and each report per "
                "circuit.</p>\n";
    }
    for (const IndexChip& chip : chips) {
        if (!chip.name.empty()) {
            page += "<h2>Chip " + chip.name + "</h2>\n";
        }
        page += "<table>\n<tr><th>Circuit</th><th>Name</th>";
        for (Method method : methods) {
            page += "<th>" + methodName(method) + "</th>";
        }
        page += "<th>Report</th></tr>\n";
        for (const IndexRow& row : chip.rows) {
            page +=
                "<tr><td>" + std::to_string(row.circuit) + "</td><td>" + row.circuitName + "</td>";
            for (const std::string& coverage : row.coverage) {
                page += "<td>" + (coverage.empty() ? std::string("&ndash;") : coverage) + "</td>";
            }
            page += "<td>" +
                    (row.report.empty() ? std::string("&ndash;")
                                        : "<a href=\"" + row.report + "\">report</a>") +
                    "</td></tr>\n";
        }
        page += "</table>\n";
    }
    page += "</body>\n</html>\n";
    return page;
}

ReportsOutcome writeReports(const CampaignFolder& folder, const std::vector<Job>& jobs,
                            const std::vector<Method>& methods,
                            const std::vector<ReportChip>& chips, const std::string& kerbitreport,
                            int signalFd) {
    ReportsOutcome outcome;
    bool campaignReport = false;
    // An empty path skips the reports but leaves outcome.written true, so a campaign without
    // kerbitreport still counts as fully written.
    if (!kerbitreport.empty()) {
        std::string error;
        if (!folder.subfolder("reports", error).valid()) {
            outcome.messages.push_back(error);
            outcome.written = false;
        } else {
            const CapturedRun report =
                runCaptured({kerbitreport, "--quiet", "--campaign", folder.path(), "--output",
                             folder.shown("reports")},
                            signalFd);
            if (report.signal != 0) {
                // Ctrl-C reached kerbitreport too; the next run writes the reports again.
                outcome.signal = report.signal;
                // Returning here leaves index.html unwritten in this run.
                outcome.written = false;
                return outcome;
            }
            campaignReport = report.status == 0;
            if (!campaignReport) {
                // Only the first line of the error text is quoted; without a newline, find() gives
                // npos and substr() takes it all.
                outcome.messages.push_back(
                    "kerbitreport failed (exit " + std::to_string(report.status) + ")" +
                    (report.errors.empty()
                         ? ""
                         : ": " + report.errors.substr(0, report.errors.find('\n'))));
                outcome.written = false;
            }
        }
    }
    std::vector<IndexChip> index;
    for (const ReportChip& chip : chips) {
        IndexChip part{chip.name, {}};
        const FolderFd results = folder.existingSubfolder(chip.folder.empty() ? "." : chip.folder);
        // The map sorts the rows by circuit number and joins jobs that test one circuit by
        // different methods into one row.
        std::map<int, IndexRow> rows;
        for (const Job& job : jobs) {
            IndexRow& row = rows[job.circuit];
            row.circuit = job.circuit;
            row.circuitName = job.circuitName;
            // Sized before the file is read, so a job without a result still leaves an empty cell
            // in its column. Resizing again for the circuit's next job keeps the coverage already
            // stored.
            row.coverage.resize(methods.size());
            std::string text, error;
            // A missing or unreadable result is not reported: the circuit keeps its row and the
            // page shows a dash.
            if (!results.valid() ||
                !readFileAt(results.get(), job.name + ".tst", resultLimit, text, error, job.name)) {
                continue;
            }
            for (std::size_t m = 0; m < methods.size(); ++m) {
                if (methods[m] == job.method) {
                    row.coverage[m] = coverageOf(text);
                }
            }
        }
        for (auto& [circuit, row] : rows) {
            // The path is relative to the campaign folder, where index.html lies too, so it serves
            // both for the check and as the link.
            const std::string report =
                within(within("reports", chip.name), circuitFolder(circuit)) + "/report.html";
            if (campaignReport && folder.exists(report)) {
                row.report = report;
            }
            part.rows.push_back(row);
        }
        index.push_back(part);
    }
    // Only the first job is looked at, which relies on all jobs sharing one selection. An empty
    // list reads "all defects".
    const std::string selection = !jobs.empty() && jobs.front().selection == Selection::saf
                                      ? "stuck-at cells"
                                      : "all defects";
    std::string error;
    if (!folder.writeFile("index.html", indexPage(index, methods, selection, campaignReport),
                          error)) {
        outcome.messages.push_back(error);
        outcome.written = false;
    }
    return outcome;
}
