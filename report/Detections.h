// What the result files of one report hold, in the shape the analysis works on.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The two ways defect testing compares a cell with the reference cell.
enum Method : int { voltage = 0, current = 1 };
inline constexpr std::array<Method, 2> methods = {voltage, current};
inline constexpr std::array<const char*, 2> methodNames = {"voltage", "current"};

// One vector-by-defect grid: detected[d][v] is 1 when vector v detects tested defect d.
using DetectionGrid = std::vector<std::vector<uint8_t>>;

// One result file of defect testing.
struct MethodResults {
    std::string path;
    DetectionGrid detected;
    std::optional<std::string> coverageLine; // as the tool wrote it; absent without defects
    std::vector<std::string> vectorTexts;    // whole vectors, outputs as '0'/'1'
};

// Everything one report is made from.
struct ReportInput {
    int circuit = 0;
    bool saf = false;
    std::vector<int> cells;          // the tested cells, in fault-table column order
    std::vector<std::string> inputs; // per vector its input columns
    std::array<std::optional<MethodResults>, 2> results;
    // What the chip model predicts for the same vectors, per method given (--predict).
    std::array<std::optional<DetectionGrid>, 2> predicted;
    // What the reading noticed but accepted (the same file given for both methods).
    std::vector<std::string> warnings;
};

// The cells of `circuit` that the selection tests (--saf: stuck-at only), in cell order.
std::vector<int> testedCells(int circuit, bool saf);

// The defect mask the tool uses for the selection.
inline int selectionMask(bool saf) {
    return saf ? 1 : 7;
}
