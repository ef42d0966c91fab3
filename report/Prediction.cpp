#include "Prediction.h"

#include "Catalogue.h"
#include "NetlistModel.h"
#include "ReportError.h"

#include <algorithm>
#include <stdexcept>

namespace {

// The tool sends at most this many vectors to a cell in one exchange.
constexpr size_t chunkSize = 32;

// The input byte the tool packs: the first column is the most significant bit.
uint8_t packInputs(const std::string& text) {
    uint8_t byte = 0;
    for (char c : text)
        byte = static_cast<uint8_t>((byte << 1) | (c == '1' ? 1 : 0));
    return byte;
}

std::vector<uint8_t> replayCell(NetlistModel& model, int circuitNumber, int cell,
                                const std::vector<uint8_t>& inputs, Method method) {
    const Circuit& circuit = circuitTable[circuitNumber];
    const bool bicm = method == current;
    const unsigned mask = bicm ? 1u : (1u << circuit.outputCount) - 1u;
    std::vector<uint8_t> results;
    results.reserve(inputs.size());
    for (size_t start = 0; start < inputs.size(); start += chunkSize) {
        const size_t end = std::min(start + chunkSize, inputs.size());
        for (size_t v = start; v < end; ++v) {
            const uint8_t raw = model.answerCell(circuitNumber, cell, inputs[v], bicm);
            results.push_back(static_cast<uint8_t>((bicm ? raw : raw >> 1) & mask));
        }
    }
    return results;
}

} // namespace

DetectionGrid predictDetections(int circuit, const std::vector<int>& cells,
                                const std::vector<std::string>& inputs, Method method,
                                const ModelParameters& parameters) {
    std::unique_ptr<NetlistModel> model;
    try {
        model = makeNetlistModel(parameters);
    } catch (const std::invalid_argument& error) {
        throw ReportError(error.what(), 2);
    }
    std::vector<uint8_t> bytes;
    for (const std::string& text : inputs)
        bytes.push_back(packInputs(text));
    const std::vector<uint8_t> reference =
        replayCell(*model, circuit, referenceCell(circuit), bytes, method);
    DetectionGrid grid;
    for (int cell : cells) {
        const std::vector<uint8_t> results = replayCell(*model, circuit, cell, bytes, method);
        std::vector<uint8_t> row(bytes.size());
        for (size_t v = 0; v < bytes.size(); ++v)
            row[v] = results[v] != reference[v];
        grid.push_back(std::move(row));
    }
    return grid;
}
