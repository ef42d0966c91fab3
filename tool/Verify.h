// The verify mode: one cell judged against the reference cell.
#pragma once

#include "Devices.h"
#include "PatternSet.h"
#include "RunTest.h"

// Pass or fail of each output of each vector of one cell against the reference cell; with
// `bicm`, of the current monitor's pass bit instead. Returns false when a device read failed
// (runTest has said so), or when the circuit has no reference cell.
bool verifyCell(const DeviceEntry& device, int circuit, int cell, bool bicm, PatternSet& set);

// The same, each cell run through `run` (made for the same `bicm`).
bool verifyCellWith(const CellRun& run, int circuit, int cell, bool bicm, PatternSet& set);
