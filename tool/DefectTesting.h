// The defect-testing mode: every selected cell against the reference cell.
#pragma once

#include "Devices.h"
#include "PatternSet.h"
#include "RunTest.h"

// The reference cell and every cell the mask selects: the fault table, the fault summary,
// and the reference outputs in the vectors, Y(n-1) first. `bicm` compares the current
// monitor's pass bit instead of the outputs. Returns false when a device read failed (runTest
// has said so), or when the circuit has no reference cell; the run then stops without results.
bool testDefects(const DeviceEntry& device, int circuit, int defectMask, bool bicm,
                 PatternSet& set);

// The same, each cell run through `run` (made for current or voltage testing).
bool testDefectsWith(const CellRun& run, int circuit, int defectMask, PatternSet& set);
