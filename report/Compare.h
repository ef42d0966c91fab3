// kerbitreport --compare LABEL=FILE...: several runs of one circuit and method side by side
// (chips, thresholds, vector sets).
#pragma once

#include "Analysis.h"
#include "ReportOptions.h"

#include <optional>
#include <string>
#include <vector>

struct ComparedRun {
    std::string label;
    std::string path;
    std::optional<double> value;           // the label as a number, when it is one
    std::vector<DefectDetection> defects;  // per tested defect
    int vectorCount = 0;
    int referenceFailures = 0; // current: vectors on which the reference cell fails the monitor
};

struct Comparison {
    int circuit = 0;
    bool saf = false;
    Method method = voltage;
    std::vector<int> cells;
    std::vector<ComparedRun> runs; // in the order given
};

// Reads every run's file (each checked as a report's input is). Throws ReportError.
Comparison readComparison(const ReportOptions& options);

// Venn counts for up to 3 runs: region[mask] = defects detected by exactly the runs in the
// bits of mask (bit r for run r), region[0] by none.
std::vector<int> vennRegions(const Comparison& comparison);

// The defects (indices into cells) whose detection differs between runs.
std::vector<int> differingDefects(const Comparison& comparison);

// Whether every label is a number: then the runs make a curve against it.
bool numericLabels(const Comparison& comparison);

std::string comparisonHtml(const Comparison& comparison, const std::string& version);
std::string comparisonCsv(const Comparison& comparison);
std::string comparisonJson(const Comparison& comparison, const std::string& version);

int compareReport(const ReportOptions& options, const std::string& version);
