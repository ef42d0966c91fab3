// The truth-table mode: one cell's raw answers, beside the reference cell's.
#pragma once

#include "Devices.h"
#include "PatternSet.h"
#include "RunTest.h"

// One cell's raw answers as a truth table, marked where they differ from the reference cell;
// the measured outputs go into the vectors, Y0 first. `bicm` adds the current monitor's
// verdict to each line. Returns false when a device read failed (runTest has said so); the
// run then stops without results.
bool printTruthTable(const DeviceEntry& device, int circuit, int cell, bool bicm, PatternSet& set);

// The same, each cell run through `run` (made for the same `bicm`).
bool printTruthTableWith(const CellRun& run, int circuit, int cell, bool bicm, PatternSet& set);
