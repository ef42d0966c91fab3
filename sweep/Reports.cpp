#include "Reports.h"

#include "CampaignFolder.h"
#include "ChildProcess.h"

#include <cstdio>
#include <map>
#include <sys/stat.h>

namespace {

std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

bool fileExists(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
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
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string indexPage(const std::vector<IndexRow>& rows, const std::vector<Method>& methods,
                      const std::string& selection) {
    std::string page = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<title>Kerbit campaign</title>\n<style>\n"
                       "body{font-family:sans-serif;margin:2em}\n"
                       "table{border-collapse:collapse}\n"
                       "th,td{border:1px solid #999;padding:.3em .8em;text-align:left}\n"
                       "th{background:#eee}\n</style>\n</head>\n<body>\n"
                       "<h1>Kerbit campaign</h1>\n<p>Defect testing: " +
                       escaped(selection) +
                       ". Coverage: points / (2 &times; defects tested), as kerbittest "
                       "writes it.</p>\n<table>\n<tr><th>Circuit</th><th>Name</th>";
    for (Method method : methods) {
        page += "<th>" + methodName(method) + "</th>";
    }
    page += "<th>Report</th></tr>\n";
    for (const IndexRow& row : rows) {
        page += "<tr><td>" + std::to_string(row.circuit) + "</td><td>" + escaped(row.circuitName) +
                "</td>";
        for (const std::string& coverage : row.coverage) {
            page +=
                "<td>" + (coverage.empty() ? std::string("&ndash;") : escaped(coverage)) + "</td>";
        }
        page += "<td>" +
                (row.report.empty() ? std::string("&ndash;")
                                    : "<a href=\"" + escaped(row.report) + "\">report</a>") +
                "</td></tr>\n";
    }
    page += "</table>\n</body>\n</html>\n";
    return page;
}

bool writeReports(const std::vector<Job>& jobs, const std::vector<Method>& methods,
                  const std::string& folder, const std::string& kerbitreport,
                  std::vector<std::string>& messages) {
    CampaignFolder campaign(folder);
    std::map<int, IndexRow> rows;
    bool allWritten = true;
    std::string error;
    for (const Job& job : jobs) {
        IndexRow& row = rows[job.circuit];
        row.circuit = job.circuit;
        row.circuitName = job.circuitName;
        row.coverage.resize(methods.size());
        std::string text;
        if (!readWholeFile(campaign.resultPath(job.name), text, error)) {
            continue;
        }
        for (std::size_t m = 0; m < methods.size(); ++m) {
            if (methods[m] == job.method) {
                row.coverage[m] = coverageOf(text);
            }
        }
    }
    if (!kerbitreport.empty()) {
        mkdir((folder + "/reports").c_str(), 0777);
    }
    for (auto& [circuit, row] : rows) {
        if (kerbitreport.empty()) {
            break;
        }
        const Job* anyJob = nullptr;
        std::vector<std::string> argv{kerbitreport, "--quiet", "--circuit",
                                      std::to_string(circuit)};
        for (const Job& job : jobs) {
            if (job.circuit == circuit && fileExists(campaign.resultPath(job.name))) {
                argv.push_back(job.method == Method::voltage ? "--voltage" : "--current");
                argv.push_back(campaign.resultPath(job.name));
                anyJob = &job;
            }
        }
        if (anyJob == nullptr) {
            continue;
        }
        if (anyJob->selection == Selection::saf) {
            argv.push_back("--saf");
        }
        char name[32];
        std::snprintf(name, sizeof name, "reports/c%02d", circuit);
        argv.insert(argv.end(), {"--output", folder + "/" + name});
        const CapturedRun report = runCaptured(argv);
        if (report.status != 0) {
            messages.push_back("kerbitreport failed for circuit " + std::to_string(circuit) +
                               " (exit " + std::to_string(report.status) + ")" +
                               (report.errors.empty()
                                    ? ""
                                    : ": " + report.errors.substr(0, report.errors.find('\n'))));
            allWritten = false;
            continue;
        }
        row.report = std::string(name) + "/report.html";
    }
    std::vector<IndexRow> ordered;
    for (auto& [circuit, row] : rows) {
        ordered.push_back(row);
    }
    const std::string selection = !jobs.empty() && jobs.front().selection == Selection::saf
                                      ? "stuck-at cells"
                                      : "all defects";
    if (!writeFileAtomically(folder + "/index.html", indexPage(ordered, methods, selection),
                             error)) {
        messages.push_back(error);
        return false;
    }
    return allWritten;
}
