// The report of a lot as one: `kerbitreport --campaign LOT` where LOT is a folder of task
// folders. Per defect and method the share of chips that detect it with its 95 % Wilson
// interval, each chip's coverage, and, when the tasks traced their currents, the threshold
// study (supply current per class over the lot, escapes and overkill against the threshold).
//
//   OUTPUT/index.html      the lot page (written last)
//   OUTPUT/lot-defects.csv circuit,cell,name,class,selection,method,chips,detecting,share,
//                          wilson_low,wilson_high
//   OUTPUT/lot-chips.csv   chip,task,name,circuit,selection,method,tested,detected
//   OUTPUT/threshold.csv   threshold_A, per class the cells and the cells failing, escapes,
//                          escape_share, overkill, overkill_share (with a threshold study)
#pragma once

#include "LotFolder.h"
#include "LotMerge.h"
#include "LotStatistics.h"
#include "ReportOptions.h"

#include <optional>
#include <string>
#include <vector>

struct LotReport {
    Lot lot;
    LotTally tally;
    std::optional<ThresholdStudy> study;
    std::string version;
};

// Reads and merges the lot. Throws ReportError (status 1) as readLot, tallyLot and
// readLotCurrents do.
LotReport makeLotReport(const std::string& lotPath, const std::string& version);

std::string lotDefectsCsv(const LotReport& report);
std::string lotChipsCsv(const LotReport& report);
std::string thresholdCsv(const ThresholdStudy& study);
std::string lotPage(const LotReport& report);

// Writes the files into `folder` (made with its missing parents) as one output set: all of
// them or none, the page last. An output folder inside one of the lot's task folders is
// refused. Returns the page's path.
std::string writeLotReport(const LotReport& report, const std::string& folder);

// kerbitreport --campaign LOT: the lot report into --output (default LOT/reports). Returns the
// exit status; throws ReportError.
int lotReport(const ReportOptions& options, const std::string& version);
