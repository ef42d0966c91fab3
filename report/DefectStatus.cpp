#include "DefectStatus.h"

#include "Catalogue.h"
#include "CellSimulator.h"
#include "NetlistModel.h"
#include "ParallelWork.h"
#include "ReportError.h"
#include "Variation.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <tuple>

namespace {

uint8_t masked(uint8_t raw, Method method, int outputCount) {
    return method == current ? static_cast<uint8_t>(raw & 1u)
                             : static_cast<uint8_t>((raw >> 1) & ((1u << outputCount) - 1u));
}

// The input columns of a byte, the first column the most significant bit (as packedInputs).
std::string vectorText(uint8_t byte, int inputs) {
    std::string text;
    for (int bit = inputs - 1; bit >= 0; --bit)
        text += (byte >> bit) & 1 ? '1' : '0';
    return text;
}

std::unique_ptr<NetlistModel> freshChip(const ChipSetup& setup) {
    try {
        return std::make_unique<NetlistModel>(setup.parameters, setup.variation, setup.node);
    } catch (const std::invalid_argument& error) {
        throw ReportError(error.what(), 2);
    }
}

// The setup to the last bit, as a key (chipSetupText rounds for the page).
std::string exactSetupKey(const ChipSetup& setup) {
    std::string key;
    char text[40];
    for (const ModelParameterInfo& info : modelParameterTable()) {
        if (info.number)
            std::snprintf(text, sizeof text, "%.17g ", setup.parameters.*info.number);
        else
            std::snprintf(text, sizeof text, "%d ", setup.parameters.*info.flag ? 1 : 0);
        key += text;
    }
    std::snprintf(text, sizeof text, "%.17g ", setup.variation.sigma);
    return key + text + std::to_string(setup.variation.seed) + " " + std::to_string(setup.node);
}

// A sequence holding every ordered pair of 0 .. count - 1 as neighbours once: a de Bruijn
// sequence of order 2 (from its Lyndon words), with its first symbol again at the end.
std::vector<int> pairWalk(int count) {
    std::vector<int> walk;
    for (int a = 0; a < count; ++a) {
        walk.push_back(a);
        for (int b = a + 1; b < count; ++b) {
            walk.push_back(a);
            walk.push_back(b);
        }
    }
    walk.push_back(0);
    return walk;
}

} // namespace

const char* stateText(DefectState state) {
    switch (state) {
    case DefectState::detected:
        return "detected";
    case DefectState::detectable:
        return "detectable";
    case DefectState::needsPair:
        return "needs a two-vector test";
    case DefectState::undetectable:
        return "undetectable";
    }
    return "";
}

const char* stateKey(DefectState state) {
    return state == DefectState::needsPair ? "needs-pair" : stateText(state);
}

CellPrediction predictCell(int circuit, int cell, Method method, const ChipSetup& setup) {
    const Circuit& entry = circuitTable[circuit];
    const int count = 1 << entry.inputCount;
    const bool bicm = method == current;
    const auto answer = [&](NetlistModel& chip, int which, int input) {
        return masked(chip.answerCell(circuit, which, static_cast<uint8_t>(input), bicm), method,
                      entry.outputCount);
    };
    // The reference cell answers by its byte alone.
    std::vector<uint8_t> expected;
    {
        const auto chip = freshChip(setup);
        for (int x = 0; x < count; ++x)
            expected.push_back(answer(*chip, referenceCell(circuit), x));
    }
    // Each trial from power-up, as the board's model runs a cell on a chip of its own: one
    // simulated cell, put back at its power-up state before each trial, answers as a fresh
    // chip each time would, without building one.
    CellSimulator simulated(
        circuit, cell,
        cellParameters(setup.parameters, setup.variation, setup.node, circuit, cell));
    const CellState powerUp = simulated.state();
    const auto next = [&](int input) {
        return masked(simulated.answer(static_cast<uint8_t>(input), bicm), method,
                      entry.outputCount);
    };
    const auto fromPowerUp = [&](std::initializer_list<int> inputs) {
        simulated.restore(powerUp);
        uint8_t last = 0;
        for (const int input : inputs)
            last = next(input);
        return last;
    };
    // A single vector, then a predecessor and a vector.
    CellPrediction prediction;
    for (int x = 0; x < count && !prediction.single; ++x)
        if (fromPowerUp({x}) != expected[static_cast<size_t>(x)])
            prediction.single = static_cast<uint8_t>(x);
    if (prediction.single || !entry.cells[cell].defectClass || simulated.answersByByte())
        return prediction; // a cell without state answers a pair as its second vector alone
    // Every ordered pair in one walk (a de Bruijn sequence of order 2 over the circuit's
    // inputs) finds most pairs that detect in one run; each found is then tried from
    // power-up, as a two-vector test is run.
    const std::vector<int> walk = pairWalk(count);
    std::vector<std::pair<int, int>> found;
    simulated.restore(powerUp);
    next(walk.front());
    for (size_t i = 1; i < walk.size(); ++i)
        if (next(walk[i]) != expected[static_cast<size_t>(walk[i])])
            found.emplace_back(walk[i - 1], walk[i]);
    for (const auto& [p, x] : found)
        if (fromPowerUp({p, x}) != expected[static_cast<size_t>(x)]) {
            prediction.pair = {static_cast<uint8_t>(p), static_cast<uint8_t>(x)};
            break;
        }
    // The walk's pairs follow other vectors, not power-up; before calling the cell
    // undetectable, every pair is tried from power-up.
    for (int p = 0; p < count && !prediction.pair; ++p)
        for (int x = 0; x < count && !prediction.pair; ++x)
            if (fromPowerUp({p, x}) != expected[static_cast<size_t>(x)])
                prediction.pair = {static_cast<uint8_t>(p), static_cast<uint8_t>(x)};
    return prediction;
}

std::array<std::optional<std::vector<DefectStatus>>, 2>
defectStatuses(const ReportInput& input, const ChipSetup& setup) {
    std::array<std::optional<std::vector<DefectStatus>>, 2> statuses;
    const int inputs = circuitTable[input.circuit].inputCount;
    // The defects to simulate: those a method's file does not detect.
    std::vector<std::pair<Method, size_t>> work;
    for (Method method : methods) {
        if (!input.results[method])
            continue;
        statuses[method].emplace(input.cells.size());
        const DetectionGrid& grid = input.results[method]->detected;
        for (size_t d = 0; d < input.cells.size(); ++d)
            if (std::find(grid[d].begin(), grid[d].end(), 1) == grid[d].end())
                work.push_back({method, d});
    }
    // Each cell is a simulation of its own: several at once where there are cores.
    std::vector<CellPrediction> predictions(work.size());
    // A campaign asks the same chip about the same cells again; the answers do not change.
    static std::map<std::tuple<int, int, int, std::string>, CellPrediction> known;
    static std::mutex knownLock;
    const std::string setupKey = exactSetupKey(setup);
    forEachIndex(work.size(), 0, [&](size_t i, unsigned) {
        const auto key = std::make_tuple(input.circuit, input.cells[work[i].second],
                                         static_cast<int>(work[i].first), setupKey);
        {
            const std::lock_guard<std::mutex> hold(knownLock);
            if (const auto found = known.find(key); found != known.end()) {
                predictions[i] = found->second;
                return;
            }
        }
        predictions[i] =
            predictCell(input.circuit, input.cells[work[i].second], work[i].first, setup);
        const std::lock_guard<std::mutex> hold(knownLock);
        known[key] = predictions[i];
    });
    for (size_t i = 0; i < work.size(); ++i) {
        DefectStatus& status = (*statuses[work[i].first])[work[i].second];
        const CellPrediction& prediction = predictions[i];
        if (prediction.single) {
            status.state = DefectState::detectable;
            status.vector = vectorText(*prediction.single, inputs);
        } else if (prediction.pair) {
            status.state = DefectState::needsPair;
            status.predecessor = vectorText(prediction.pair->first, inputs);
            status.vector = vectorText(prediction.pair->second, inputs);
        } else {
            status.state = DefectState::undetectable;
        }
    }
    return statuses;
}
