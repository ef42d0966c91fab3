/*
 * Sends a run's input bytes to one cell chunk by chunk and collects one result byte per vector.
 * runTest and deviceCellRun both end in runTestWith, which reaches the device through a table of
 * calls, so a test can replace them. Raw bytes are reduced by maskResults after the last chunk,
 * and a failed read discards the whole result.
 */
#include "RunTest.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "Catalogue.h"
#include "ConsoleLog.h"

namespace {

void chunkPause() {
    std::this_thread::sleep_for(chunkPauseTime);
}

// The order must follow the fields of ExchangeCalls. Column, row and input setters share one
// signature, so a swap would compile unnoticed.
const ExchangeCalls libraryCalls = {kerbitSetColumn, kerbitSetRow, kerbitSetInput, chunkPause,
                                    kerbitGetOutput};

} // namespace

std::optional<ResultBytes> runTest(const DeviceEntry& device, int circuit, int cell,
                                   std::span<const uint8_t> inputs, bool masking, bool bicm) {
    return runTestWith(libraryCalls, device, circuit, cell, inputs, masking, bicm);
}

std::optional<ResultBytes> runTestWith(const ExchangeCalls& calls, const DeviceEntry& device,
                                       int circuit, int cell, std::span<const uint8_t> inputs,
                                       bool masking, bool bicm) {
    // Neither index is checked here; the caller must pass a circuit and a cell that the catalogue
    // has.
    const Circuit& chosen = circuitTable[circuit];
    const uint8_t block = chosen.block;
    const uint8_t column = chosen.cells[cell].column;
    const uint8_t row = chosen.cells[cell].row;
    const size_t count = inputs.size();
    // Starts at zero so that a skipped chunk still fills its places and result k keeps belonging
    // to vector k.
    ResultBytes results(count, 0);

    logPrint(stdout, 0, "runTest:: circuit=%d cell=%d vcount=%d masking=%s", circuit, cell,
             static_cast<int>(count), masking ? "on" : "off");
    bool readFailed = false;
    for (size_t start = 0; start < count && !readFailed; start += kVectorsPerChunk) {
        // The last chunk may be shorter: 70 vectors give 0 to 32, 32 to 64 and 64 to 70.
        const size_t end = std::min(start + kVectorsPerChunk, count);
        const auto length = static_cast<uint32_t>(end - start);
        logPrint(stdout, 0, " [%d %d]", static_cast<int>(start), static_cast<int>(end));
        // A chunk whose address or inputs cannot be stored is left at zero, without a word.
        if (calls.setColumn(device.handle, block, &column, 1) != KERBIT_OK ||
            calls.setRow(device.handle, block, &row, 1) != KERBIT_OK ||
            calls.setInput(device.handle, block, inputs.data() + start, length) != KERBIT_OK)
            continue;
        calls.pause();
        uint32_t received = 0;
        if (calls.getOutput(device.handle, block, results.data() + start, length, &received) !=
            KERBIT_OK) {
            logPrint(stdout, 0, "runTest::kerbitGetOutput failed\n");
            readFailed = true;
        } else if (received != length) {
            // A wrong count is reported without ending the run.
            logPrint(stdout, 0, "\nByte counts dont match: sent %d read %d\n",
                     static_cast<int>(length), static_cast<int>(received));
        }
    }
    if (masking && !readFailed)
        maskResults(results, chosen.outputCount, bicm);
    // Ends the line begun by the heading, also after a failed read.
    logPrint(stdout, 0, "\n");
    if (readFailed)
        return std::nullopt;
    return results;
}

CellRun deviceCellRun(const DeviceEntry& device, int circuit, bool bicm) {
    // The device is captured by reference and must outlive the returned function.
    return [&device, circuit, bicm](int cell, std::span<const uint8_t> inputs, bool masking) {
        return runTest(device, circuit, cell, inputs, masking, bicm);
    };
}

void maskResults(std::span<uint8_t> results, int outputCount, bool bicm) {
    // Two outputs give mask 3, so raw 0x04 becomes 2: Y1 set, Y0 clear. For current testing bit 0
    // is kept unshifted.
    const unsigned mask = bicm ? 1u : (1u << outputCount) - 1u;
    for (uint8_t& result : results)
        result = static_cast<uint8_t>((bicm ? result : result >> 1) & mask);
}
