/*
 * Replays input bytes on a virtual chip and turns the cells' answers into detection rows by
 * comparing them with the reference cell's. Each replay builds its own chip from the setup and
 * sends it through the shared answering loop, which cuts every raw answer down to the method's
 * quantity. The chip keeps state between inputs, so the order of cells and inputs is part of the
 * result. One entry point runs all cells on a single chip, another gives one cell a chip to
 * itself.
 */
#include "Prediction.h"

#include "Catalogue.h"
#include "NetlistModel.h"
#include "ReportError.h"

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace {

std::unique_ptr<NetlistModel> freshChip(const ChipSetup& setup) {
    try {
        return std::make_unique<NetlistModel>(setup.parameters, setup.variation, setup.node);
    } catch (const std::invalid_argument& error) {
        // A setup the model refuses is reported as bad usage (status 2); other exceptions pass
        // through unchanged.
        throw ReportError(error.what(), 2);
    }
}

std::vector<uint8_t> answers(NetlistModel& model, int circuitNumber, int cell,
                             const std::vector<uint8_t>& inputs, Method method) {
    const Circuit& circuit = circuitTable[circuitNumber];
    const bool bicm = method == current;
    // One bit per output for voltage: two outputs give (1 << 2) - 1 = 3. Current is a single bit.
    const unsigned mask = bicm ? 1u : (1u << circuit.outputCount) - 1u;
    std::vector<uint8_t> results;
    results.reserve(inputs.size());
    for (uint8_t input : inputs) {
        const uint8_t raw = model.answerCell(circuitNumber, cell, input, bicm);
        // Bit 0 of a raw answer is the current monitor's, the outputs start at bit 1. With two
        // outputs, raw 5 (binary 101) gives 1 for current and 5 >> 1 = 2 for voltage.
        results.push_back(static_cast<uint8_t>((bicm ? raw : raw >> 1) & mask));
    }
    return results;
}

} // namespace

std::string chipSetupText(const ChipSetup& setup) {
    const ModelParameters defaults;
    std::string text;
    for (const ModelParameterInfo& info : modelParameterTable()) {
        std::string value;
        // The comparison is exact, so a parameter set by hand to its default value is not listed.
        if (info.number && setup.parameters.*info.number != defaults.*info.number) {
            char number[32];
            std::snprintf(number, sizeof number, "%g", setup.parameters.*info.number);
            value = number;
        } else if (info.flag && setup.parameters.*info.flag != defaults.*info.flag) {
            value = setup.parameters.*info.flag ? "1" : "0";
        }
        if (!value.empty())
            text += (text.empty() ? "" : ", ") + std::string(info.name) + "=" + value;
    }
    if (text.empty())
        text = "defaults";
    if (setup.variation.sigma > 0) {
        char draw[96];
        std::snprintf(draw, sizeof draw, "; chip %llu of variation %g, seed %llu",
                      static_cast<unsigned long long>(setup.node),
                      setup.variation.sigma,
                      static_cast<unsigned long long>(setup.variation.seed));
        text += draw;
    } else {
        text += "; nominal chip";
    }
    return text;
}

std::vector<uint8_t> packedInputs(const std::vector<std::string>& inputs) {
    std::vector<uint8_t> bytes;
    bytes.reserve(inputs.size());
    for (const std::string& text : inputs) {
        uint8_t byte = 0;
        // The first column ends up highest: "101" goes 1, 2, 5. Any character but '1' counts as 0.
        for (char c : text)
            byte = static_cast<uint8_t>((byte << 1) | (c == '1' ? 1 : 0));
        bytes.push_back(byte);
    }
    return bytes;
}

DetectionGrid predictDetections(int circuit, const std::vector<int>& cells,
                                const std::vector<uint8_t>& inputs, Method method,
                                const ChipSetup& setup) {
    const std::unique_ptr<NetlistModel> model = freshChip(setup);
    // The reference must run before the tested cells: they share this chip, and a different order
    // could change the answers.
    const std::vector<uint8_t> reference =
        answers(*model, circuit, referenceCell(circuit), inputs, method);
    DetectionGrid grid;
    for (int cell : cells) {
        const std::vector<uint8_t> results = answers(*model, circuit, cell, inputs, method);
        std::vector<uint8_t> row(inputs.size());
        for (size_t v = 0; v < inputs.size(); ++v)
            row[v] = results[v] != reference[v];
        grid.push_back(std::move(row));
    }
    return grid;
}

DetectionGrid predictDetections(int circuit, const std::vector<int>& cells,
                                const std::vector<std::string>& inputs, Method method,
                                const ChipSetup& setup) {
    return predictDetections(circuit, cells, packedInputs(inputs), method, setup);
}

std::vector<uint8_t> replayCell(int circuit, int cell, const std::vector<uint8_t>& inputs,
                                Method method, const ChipSetup& setup) {
    const std::unique_ptr<NetlistModel> model = freshChip(setup);
    return answers(*model, circuit, cell, inputs, method);
}

bool replayDetects(int circuit, int cell, const std::vector<uint8_t>& inputs, Method method,
                   const ChipSetup& setup) {
    // Each side gets its own fresh chip, so neither cell sees what the other left behind. One
    // differing vector is enough to make the lists unequal.
    return replayCell(circuit, cell, inputs, method, setup) !=
           replayCell(circuit, referenceCell(circuit), inputs, method, setup);
}
