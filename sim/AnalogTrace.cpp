/*
 * Writes one text line per cell answer to a file that open creates and close finishes. Without an
 * open file, record does nothing and close reports success. The destructor closes too but drops
 * the result, so a caller who cares about write errors calls close first.
 */
#include "AnalogTrace.h"

AnalogTrace::~AnalogTrace() {
    close();
}

bool AnalogTrace::open(const std::string& path) {
    stream_ = std::fopen(path.c_str(), "w");
    return stream_ != nullptr;
}

void AnalogTrace::record(int node, uint8_t block, uint8_t column, uint8_t row, int circuit,
                         int cell, uint8_t input, uint8_t answer, const AnalogReading& reading) {
    if (!stream_) {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    std::fprintf(stream_,
                 "node %d block 0x%02x column %u row %u circuit %d cell %d input 0x%02x answer "
                 "0x%02x current %.6g volts",
                 node, block, column, row, circuit, cell, input, answer, reading.supplyCurrent);
    for (double volts : reading.outputVolts) {
        std::fprintf(stream_, " %.6g", volts);
    }
    std::fputc('\n', stream_);
}

bool AnalogTrace::close() {
    if (!stream_) {
        return true;
    }
    // The error flag is read while the stream still exists. fclose stands first in its condition
    // so that it runs even after an earlier error.
    bool good = std::ferror(stream_) == 0;
    good = std::fclose(stream_) == 0 && good;
    stream_ = nullptr;
    return good;
}
