// chipmodel-bench: time of one exchange (one cell, 32 vectors) through the netlist chip model,
// per defect class, for a cell's first exchange (which builds it) and for later ones.
//   chipmodel-bench [ROUNDS]
#include "Catalogue.h"
#include "NetlistModel.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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

double exchange(ChipModel& model, const Circuit& circuit, const Cell& cell, unsigned seed) {
    unsigned mask = (1u << circuit.inputCount) - 1;
    unsigned state = seed * 2654435761u + 1;
    uint8_t inputs[32];
    for (uint8_t& input : inputs) {
        state = state * 1103515245u + 12345u;
        input = static_cast<uint8_t>((state >> 16) & mask);
    }
    Clock::time_point start = Clock::now();
    for (uint8_t input : inputs) {
        sink += model.answer(circuit.block, cell.column, cell.row, input, true);
    }
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? std::atoi(argv[1]) : 20;
    if (rounds < 1) {
        std::fputs("usage: chipmodel-bench [ROUNDS]\n", stderr);
        return 2;
    }
    auto model = makeNetlistModel(ModelParameters{});
    Figures byClass[5];
    for (int round = 0; round <= rounds; ++round) {
        for (int c = 0; c < circuitCount(); ++c) {
            const Circuit& circuit = circuitTable[c];
            for (int k = 0; k < circuit.cellCount; ++k) {
                double us = exchange(*model, circuit, circuit.cells[k],
                                     static_cast<unsigned>(round * 1000 + k));
                Figures& f = byClass[circuit.cells[k].defectClass];
                (round == 0 ? f.first : f.later).push_back(us);
            }
        }
    }
    const char* labels[5] = {"0 reference", "", "2 short", "3 stuck-at", "4 open"};
    std::printf("one exchange = 1 cell x 32 vectors, %d later exchanges per cell; microseconds\n",
                rounds);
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
    return sink == 0xffffffffu ? 1 : 0;
}
