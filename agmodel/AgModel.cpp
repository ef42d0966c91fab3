#include "AgModel.h"

#include "Catalogue.h"

#include <algorithm>

namespace {

void writeInputVariables(std::FILE* file, int inputCount) {
    // Lettered backwards, as the truth table labels a vector's input columns.
    for (int input = 0; input < inputCount; ++input) {
        std::fprintf(file, "VAR#\t%d:  (i_______)  \"%c\"\n", input, 'A' + inputCount - 1 - input);
    }
    std::fputs("\n", file);
}

// Walks the circuit's selected cells in cell-number order.
class SelectedCells {
  public:
    SelectedCells(const Circuit& circuit, int defectMask)
        : circuit_(circuit), defectMask_(defectMask) {}

    // The next selected cell; only called while selected cells remain.
    const Cell& next() {
        while (!isCellSelected(circuit_.cells[cursor_], defectMask_)) {
            ++cursor_;
        }
        return circuit_.cells[cursor_++];
    }

  private:
    const Circuit& circuit_;
    int defectMask_;
    int cursor_ = 0;
};

} // namespace

void writeAgModelHeader(std::FILE* file, int nodeCount, int inputCount, int outputCount) {
    std::fprintf(file, "STAT#   %d Nods,   %d Vars,   %d Grps,   %d Inps,   %d Cons,   %d Outs\n\n",
                 nodeCount, inputCount + outputCount, outputCount, inputCount, 0, outputCount);
    std::fputs("MODE#\tFUNCTIONAL\n\n", file);
}

void writeAgModel(std::FILE* file, int circuit, int defectMask) {
    if (!isValidCircuit(circuit)) {
        return;
    }
    const Circuit& entry = circuitTable[circuit];
    const int nodeCount = selectedCellCount(circuit, defectMask);
    writeAgModelHeader(file, nodeCount, entry.inputCount, entry.outputCount);
    writeInputVariables(file, entry.inputCount);

    SelectedCells cells(entry, defectMask);
    int node = 0;
    for (int output = 0; output < entry.outputCount; ++output) {
        // Every graph but the last holds one node and the last holds the rest. When there are
        // fewer nodes than graphs the late graphs stay empty, so each LEN still counts exactly
        // the node lines that follow it.
        const int remaining = nodeCount - node;
        const bool lastOutput = output == entry.outputCount - 1;
        const int length = lastOutput ? remaining : std::min(remaining, 1);
        const int begin = node;
        std::fprintf(file, "VAR#\t%d:  (_o______)  \"Y%d\"\n", entry.inputCount + output, output);
        std::fprintf(file, "GRP#\t%d: BEG =   %d, LEN =   %d -----\n", output, begin, length);
        for (; node < begin + length; ++node) {
            std::fprintf(file, "%5d\t%d:  (____)       (       0       0)  V = 0     \"%s\"\n",
                         node, node - begin, cells.next().name);
        }
        std::fputs("\n", file);
    }
}
