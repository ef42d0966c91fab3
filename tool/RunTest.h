// The exchange of one run's vectors with one cell of the chip.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "Devices.h"
#include "Kerbit.h"
#include "Protocol.h"

using ResultBytes = std::vector<uint8_t>;

// The pause after a chunk's inputs are stored (kChunkPause), under the name the tool's code uses.
inline constexpr std::chrono::milliseconds chunkPauseTime = kChunkPause;

// Sends `inputs` (one byte per vector) through cell `cell` of circuit `circuit` in chunks of
// at most kVectorsPerChunk vectors and returns one result byte per vector: raw, or masked to the quantity
// under test when `masking` is set (the pass bit when `bicm`, else the outputs; see
// maskResults). Nothing when the device read failed; runTest has then printed why.
std::optional<ResultBytes> runTest(const DeviceEntry& device, int circuit, int cell,
                                   std::span<const uint8_t> inputs, bool masking, bool bicm);

// How a run mode exchanges its vectors with one cell of its circuit: runTest, or what a caller
// wraps around it. Nothing when the device read failed.
using CellRun = std::function<std::optional<ResultBytes>(int cell, std::span<const uint8_t> inputs,
                                                         bool masking)>;

// runTest on `device` for the cells of `circuit`, current testing when `bicm`.
CellRun deviceCellRun(const DeviceEntry& device, int circuit, bool bicm);

// Reduces raw result bytes in place: the pass bit alone for current testing (`bicm`), else
// the outputs with Y0 in bit 0.
void maskResults(std::span<uint8_t> results, int outputCount, bool bicm);

// What one exchange calls, in the order it calls them per chunk. runTest uses the device
// library and a real sleep; unit tests script failures the library cannot be made to show.
struct ExchangeCalls {
    int (*setColumn)(KerbitHandle, uint8_t block, const uint8_t* columns, uint32_t length);
    int (*setRow)(KerbitHandle, uint8_t block, const uint8_t* rows, uint32_t length);
    int (*setInput)(KerbitHandle, uint8_t block, const uint8_t* inputs, uint32_t length);
    void (*pause)();
    int (*getOutput)(KerbitHandle, uint8_t block, uint8_t* buffer, uint32_t length,
                     uint32_t* count);
};

// runTest with the given calls.
std::optional<ResultBytes> runTestWith(const ExchangeCalls& calls, const DeviceEntry& device,
                                       int circuit, int cell, std::span<const uint8_t> inputs,
                                       bool masking, bool bicm);
