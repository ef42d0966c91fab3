// The reports at the end of a campaign: kerbitreport per circuit, and an index over them.
#pragma once

#include "Plan.h"

#include <string>
#include <vector>

// The coverage line of a result file ("53 / 126 = 42.063492 %"), or empty.
std::string coverageOf(const std::string& resultText);

struct IndexRow {
    int circuit = 0;
    std::string circuitName;
    std::vector<std::string> coverage; // per method, in the campaign's order; empty: none
    std::string report;                // the report page, relative to the index; empty: none
};

// index.html: a table of circuits by method with the coverage, linking each report.
std::string indexPage(const std::vector<IndexRow>& rows, const std::vector<Method>& methods,
                      const std::string& selection);

// Runs kerbitreport for each circuit whose jobs are done and writes DIR/index.html.
// Without kerbitreport (`kerbitreport` empty) the index is written without links.
// Returns false when a report failed.
bool writeReports(const std::vector<Job>& jobs, const std::vector<Method>& methods,
                  const std::string& folder, const std::string& kerbitreport,
                  std::vector<std::string>& messages);
