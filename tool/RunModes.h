// The three ways of running a file's vectors against the chip.
#pragma once

#include "Devices.h"
#include "PatternSet.h"

// Each mode returns false when a device read failed (runTest has said so); the run then
// stops without results. `bicm` says whether the run tests the current monitor's pass bit
// instead of the outputs' voltages.

// One cell's raw answers as a truth table, marked where they differ from the reference cell;
// the measured outputs go into the vectors, Y0 first.
bool printTruthTable(const DeviceEntry& device, int circuit, int cell, bool bicm, PatternSet& set);

// Pass or fail of each output of each vector of one cell against the reference cell.
bool verifyCell(const DeviceEntry& device, int circuit, int cell, bool bicm, PatternSet& set);

// The reference cell and every cell the mask selects: the fault table, the fault summary,
// and the reference outputs in the vectors, Y(n-1) first.
bool testDefects(const DeviceEntry& device, int circuit, int defectMask, bool bicm,
                 PatternSet& set);
