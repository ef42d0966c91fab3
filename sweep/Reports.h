// The reports at the end of a campaign: kerbitreport per chip and circuit, and DIR/index.html
// leading to them.
#pragma once

#include "Plan.h"

#include <string>
#include <vector>

class CampaignFolder;

// The coverage line of a result file ("53 / 126 = 42.063492 %"), or empty when the file has
// none of that form. Only digits, blanks, '/', '=', '.' and '%' ever reach the page.
std::string coverageOf(const std::string& resultText);

struct IndexRow {
    int circuit = 0;
    std::string circuitName;
    std::vector<std::string> coverage; // per method, in the campaign's order; empty: none
    std::string report;                // the report page, relative to the index; empty: none
};

// One chip's part of the index; the name is empty in pool mode.
struct IndexChip {
    std::string name;
    std::vector<IndexRow> rows;
};

// index.html: a link to the campaign's report (reports/index.html) when there is one, then per
// chip a table of circuits by method with the coverage, linking each circuit's report. Every
// text on it is the campaign's own: chip names ([A-Za-z0-9._-]), catalogue names, coverage
// lines; none needs escaping.
std::string indexPage(const std::vector<IndexChip>& chips, const std::vector<Method>& methods,
                      const std::string& selection, bool campaignReport);

// Where a chip's results are: its name ("" in pool mode) and folder inside DIR ("" in pool).
struct ReportChip {
    std::string name;
    std::string folder;
};

struct ReportsOutcome {
    bool written = true; // every report and the index
    int signal = 0;      // Ctrl-C or SIGTERM came meanwhile
    std::vector<std::string> messages;
};

// Runs `kerbitreport --campaign DIR --output DIR/reports` (when found): the campaign's page
// reports/index.html and each chip's report per circuit in reports/NAME/cNN/ (pool mode:
// reports/cNN/); then writes DIR/index.html leading to them. Without kerbitreport the index
// has the coverage alone.
ReportsOutcome writeReports(const CampaignFolder& folder, const std::vector<Job>& jobs,
                            const std::vector<Method>& methods,
                            const std::vector<ReportChip>& chips, const std::string& kerbitreport,
                            int signalFd);
