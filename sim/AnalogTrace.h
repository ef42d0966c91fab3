// The analog trace: per answered vector, the figures behind the answer of each cell.
//
//   node N block 0xBB column C row R circuit K cell L input 0xII answer 0xAA current A volts V...
//
// N the board's node, (block, column, row) the cell's address, K and L its circuit and cell
// numbers, II the input byte as received, AA the answer byte, A the supply current in amperes,
// then each output's voltage, Y0 first.
#pragma once

#include "CellSimulator.h"

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

class AnalogTrace {
  public:
    AnalogTrace() = default;
    AnalogTrace(const AnalogTrace&) = delete;
    AnalogTrace& operator=(const AnalogTrace&) = delete;
    ~AnalogTrace();

    // Starts the trace in `path` (replaced if it exists). False when it cannot be created.
    bool open(const std::string& path);
    bool enabled() const { return stream_ != nullptr; }

    // Safe from the boards' workers at once: each line is written whole.
    void record(int node, uint8_t block, uint8_t column, uint8_t row, int circuit, int cell,
                uint8_t input, uint8_t answer, const AnalogReading& reading);

    // Finishes the file; false when any line could not be written.
    bool close();

  private:
    std::FILE* stream_ = nullptr;
    std::mutex mutex_;
};
