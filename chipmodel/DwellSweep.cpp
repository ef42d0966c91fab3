/*
 * Finds timing-sensitive cells by replaying one input walk at several dwell times and comparing
 * the answers. sweptDwells() supplies the times, and dwellSweep() collects one answer list per
 * time before it compares them. The walk and the times are shared by all cells, so a step index
 * means the same input everywhere.
 */
#include "DwellSweep.h"

#include "Catalogue.h"
#include "CellSimulator.h"
#include "VectorSequence.h"

#include <algorithm>
#include <cmath>

std::vector<double> sweptDwells(const ModelParameters& parameters) {
    std::vector<double> dwells;
    for (double decades : {-1.0, -0.5, 0.0, 0.5, 1.0}) {
        double dwell = parameters.dwellTime * std::pow(10.0, decades);
        dwell = std::max(dwell, 2 * parameters.inputEdgeTime);
        // Drops times that the lower limit made equal: a 4 ns dwell with a 1 ns edge gives 2, 4,
        // 12.6 and 40 ns, four entries instead of five.
        if (dwells.empty() || dwell > dwells.back()) {
            dwells.push_back(dwell);
        }
    }
    return dwells;
}

std::vector<DwellSensitivity> dwellSweep(int circuit, const ModelParameters& parameters) {
    const std::vector<uint8_t> walk = allPairsSequence(circuitTable[circuit].inputCount);
    const std::vector<double> dwells = sweptDwells(parameters);
    std::vector<DwellSensitivity> sensitive;
    for (int cell = 0; cell < circuitTable[circuit].cellCount; ++cell) {
        std::vector<std::vector<uint8_t>> answers;
        for (double dwell : dwells) {
            ModelParameters swept = parameters;
            swept.dwellTime = dwell;
            CellSimulator simulator(circuit, cell, swept);
            std::vector<uint8_t>& mine = answers.emplace_back();
            for (uint8_t input : walk) {
                mine.push_back(simulator.answer(input, true));
            }
        }
        for (size_t step = 0; step < walk.size(); ++step) {
            bool differs = false;
            for (const std::vector<uint8_t>& other : answers) {
                // Comparing with the first list is enough: if all match it, they match each other.
                differs = differs || other[step] != answers[0][step];
            }
            if (!differs) {
                continue;
            }
            DwellSensitivity entry{circuit, cell, static_cast<int>(step), walk[step], dwells, {}};
            for (const std::vector<uint8_t>& other : answers) {
                entry.answers.push_back(other[step]);
            }
            sensitive.push_back(std::move(entry));
            break;
        }
    }
    return sensitive;
}
