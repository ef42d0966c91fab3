#include "Reports.h"

#include "CampaignFolder.h"
#include "ChildProcess.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace {

constexpr std::size_t resultLimit = std::size_t(1) << 30;

std::string circuitFolder(int circuit) {
    char name[16];
    std::snprintf(name, sizeof name, "c%02d", circuit);
    return name;
}

std::string within(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : folder + "/" + name;
}

} // namespace

std::string coverageOf(const std::string& text) {
    const std::size_t keyword = text.rfind(".COVERAGE");
    if (keyword == std::string::npos) {
        return "";
    }
    const std::size_t start = text.find_first_not_of(" \t\r\n", keyword + 9);
    if (start == std::string::npos) {
        return "";
    }
    const std::size_t end = text.find_first_of("\r\n", start);
    const std::string line =
        text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const bool plain = std::all_of(line.begin(), line.end(), [](char c) {
        return (c >= '0' && c <= '9') || c == ' ' || c == '/' || c == '=' || c == '.' || c == '%';
    });
    return plain ? line : "";
}

std::string indexPage(const std::vector<IndexChip>& chips, const std::vector<Method>& methods,
                      const std::string& selection) {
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
    std::vector<IndexChip> index;
    for (const ReportChip& chip : chips) {
        IndexChip part{chip.name, {}};
        const FolderFd results = folder.existingSubfolder(chip.folder.empty() ? "." : chip.folder);
        std::map<int, IndexRow> rows;
        std::map<int, std::vector<const Job*>> present;
        for (const Job& job : jobs) {
            IndexRow& row = rows[job.circuit];
            row.circuit = job.circuit;
            row.circuitName = job.circuitName;
            row.coverage.resize(methods.size());
            std::string text, error;
            if (!results.valid() ||
                !readFileAt(results.get(), job.name + ".tst", resultLimit, text, error, job.name)) {
                continue;
            }
            present[job.circuit].push_back(&job);
            for (std::size_t m = 0; m < methods.size(); ++m) {
                if (methods[m] == job.method) {
                    row.coverage[m] = coverageOf(text);
                }
            }
        }
        for (auto& [circuit, row] : rows) {
            if (kerbitreport.empty() || outcome.signal != 0 || present[circuit].empty()) {
                continue;
            }
            const std::string relative =
                within(within("reports", chip.name), circuitFolder(circuit));
            std::string error;
            if (!folder.subfolder(within("reports", chip.name), error).valid()) {
                outcome.messages.push_back(error);
                outcome.written = false;
                continue;
            }
            std::vector<std::string> argv{kerbitreport, "--quiet", "--circuit",
                                          std::to_string(circuit)};
            for (const Job* job : present[circuit]) {
                argv.push_back(job->method == Method::voltage ? "--voltage" : "--current");
                argv.push_back(folder.shown(within(chip.folder, job->name + ".tst")));
            }
            if (jobs.front().selection == Selection::saf) {
                argv.push_back("--saf");
            }
            argv.insert(argv.end(), {"--output", folder.shown(relative)});
            const CapturedRun report = runCaptured(argv, signalFd);
            if (report.signal != 0) {
                outcome.signal = report.signal;
                outcome.written = false;
                continue;
            }
            if (report.status != 0) {
                outcome.messages.push_back(
                    "kerbitreport failed for " +
                    (chip.name.empty() ? "" : "chip " + chip.name + ", ") + "circuit " +
                    std::to_string(circuit) + " (exit " + std::to_string(report.status) + ")" +
                    (report.errors.empty()
                         ? ""
                         : ": " + report.errors.substr(0, report.errors.find('\n'))));
                outcome.written = false;
                continue;
            }
            row.report = relative + "/report.html";
        }
        for (auto& [circuit, row] : rows) {
            part.rows.push_back(row);
        }
        index.push_back(part);
    }
    if (outcome.signal != 0) {
        return outcome;
    }
    const std::string selection = !jobs.empty() && jobs.front().selection == Selection::saf
                                      ? "stuck-at cells"
                                      : "all defects";
    std::string error;
    if (!folder.writeFile("index.html", indexPage(index, methods, selection), error)) {
        outcome.messages.push_back(error);
        outcome.written = false;
    }
    return outcome;
}
