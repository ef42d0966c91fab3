// chipmodel-bench: time of one exchange (one cell, 32 vectors) per defect class, for a cell's
// first exchange and for later ones: once through the cell solver alone (each cell's
// CellSimulator built on its first exchange), once as the board sees it through the netlist
// chip model, where the combinational cells answer from the build-time table.
//   chipmodel-bench [ROUNDS]
#include "Catalogue.h"
#include "CellSimulator.h"
#include "NetlistModel.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Figures {
    std::vector<double> first; // microseconds per exchange
    std::vector<double> later;
};

double mean(const std::vector<double>& values) {
    double sum = 0;
    for (double v : values) {
        sum += v;
    }
    return values.empty() ? 0 : sum / static_cast<double>(values.size());
}

// The value below which the given share of the figures lies; 1.0 gives the largest.
double percentile(std::vector<double> values, double share) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    size_t index = static_cast<size_t>(share * static_cast<double>(values.size() - 1) + 0.5);
    return values[index];
}

unsigned sink = 0;

// Times 32 pseudo-random vectors through answer(input).
template <typename Answer> double exchange(const Circuit& circuit, unsigned seed, Answer answer) {
    unsigned mask = (1u << circuit.inputCount) - 1;
    unsigned state = seed * 2654435761u + 1;
    uint8_t inputs[32];
    for (uint8_t& input : inputs) {
        state = state * 1103515245u + 12345u;
        input = static_cast<uint8_t>((state >> 16) & mask);
    }
    Clock::time_point start = Clock::now();
    for (uint8_t input : inputs) {
        sink += answer(input);
    }
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// The chip model's view of the cells.
class BoardCells {
  public:
    BoardCells() : model_(makeNetlistModel(ModelParameters{})) {}
    uint8_t answer(int circuit, int cell, uint8_t input) {
        const Circuit& c = circuitTable[circuit];
        return model_->answer(c.block, c.cells[cell].column, c.cells[cell].row, input, true);
    }

  private:
    std::unique_ptr<NetlistModel> model_;
};

// The solver's view: one CellSimulator per cell, built when first asked.
class SolvedCells {
  public:
    uint8_t answer(int circuit, int cell, uint8_t input) {
        auto& simulator = simulators_[{circuit, cell}];
        if (!simulator) {
            simulator = std::make_unique<CellSimulator>(circuit, cell, ModelParameters{});
        }
        return simulator->answer(input, true);
    }

  private:
    std::map<std::pair<int, int>, std::unique_ptr<CellSimulator>> simulators_;
};

template <typename Cells> void measure(const char* title, int rounds) {
    Cells cells;
    Figures byClass[5];
    for (int round = 0; round <= rounds; ++round) {
        for (int c = 0; c < circuitCount(); ++c) {
            const Circuit& circuit = circuitTable[c];
            for (int k = 0; k < circuit.cellCount; ++k) {
                double us = exchange(circuit, static_cast<unsigned>(round * 1000 + k),
                                     [&](uint8_t input) { return cells.answer(c, k, input); });
                Figures& f = byClass[circuit.cells[k].defectClass];
                (round == 0 ? f.first : f.later).push_back(us);
            }
        }
    }
    const char* labels[5] = {"0 reference", "", "2 short", "3 stuck-at", "4 open"};
    std::printf("\n%s\n", title);
    std::printf("%-12s %6s | %8s %8s %8s | %8s %8s %8s\n", "class", "cells", "first", "", "",
                "later", "", "");
    std::printf("%-12s %6s | %8s %8s %8s | %8s %8s %8s\n", "", "", "mean", "p99", "max", "mean",
                "p99", "max");
    for (int k : {0, 2, 3, 4}) {
        const Figures& f = byClass[k];
        std::printf("%-12s %6zu | %8.1f %8.1f %8.1f | %8.1f %8.1f %8.1f\n", labels[k],
                    f.first.size(), mean(f.first), percentile(f.first, 0.99),
                    percentile(f.first, 1.0), mean(f.later), percentile(f.later, 0.99),
                    percentile(f.later, 1.0));
    }
}

} // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? std::atoi(argv[1]) : 20;
    if (rounds < 1) {
        std::fputs("usage: chipmodel-bench [ROUNDS]\n", stderr);
        return 2;
    }
    std::printf("one exchange = 1 cell x 32 vectors, %d later exchanges per cell; microseconds\n",
                rounds);
    measure<SolvedCells>("cell solver (CellSimulator per cell)", rounds);
    measure<BoardCells>("board (netlist chip model, build-time table)", rounds);
    return sink == 0xffffffffu ? 1 : 0;
}
