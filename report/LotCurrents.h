// The supply currents of a lot's chips, from the analog traces its tasks wrote
// (kerbitlot --trace-analog: LOT/analog/task-T.ATTEMPT.txt, kerbitsim --trace-analog lines).
// Each cell of each chip counts once, with the largest current it drew over every vector it
// answered in any attempt of its task (a resumed task answers some vectors again).
#pragma once

#include "LotFolder.h"
#include "LotStatistics.h"

#include <optional>

// The study, or none when the lot has no analog trace. A trace line's board node is mapped to
// its chip through the task's chips file. Throws ReportError naming the file and line for a
// trace that cannot be read or a line that is not a trace line (a last line cut short by a
// killed task is left out), and for a node that no chip of the task sits at.
std::optional<ThresholdStudy> readLotCurrents(const Lot& lot);
