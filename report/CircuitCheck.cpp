/*
 * Checks a file's reference outputs against what the chip model's nominal chip gives for the
 * circuit. functionTable lists a circuit's outputs for each input byte, firstMismatch holds the
 * vectors against that list, and checkReferenceOutputs turns a mismatch into an error, trying the
 * other circuits to say whose function the file does fit.
 */
#include "CircuitCheck.h"

#include "Catalogue.h"
#include "NetlistModel.h"
#include "Prediction.h"
#include "ReportError.h"

#include <map>

namespace {

// The reference outputs of every input byte (the reference cell answers by its byte alone).
const std::vector<std::string>& functionTable(int circuit) {
    // Each table is built on first use and kept. Adding to a std::map leaves references to its
    // other entries valid, so one table may be held while another circuit's is built.
    static std::map<int, std::vector<std::string>> tables;
    auto [at, added] = tables.try_emplace(circuit);
    if (added) {
        const Circuit& entry = circuitTable[circuit];
        const auto model = makeNetlistModel(ModelParameters{});
        for (int byte = 0; byte < (1 << entry.inputCount); ++byte) {
            const uint8_t raw = model->answerCell(circuit, referenceCell(circuit),
                                                  static_cast<uint8_t>(byte), false);
            std::string text;
            // Bit 0 of the answer is left out; the outputs start at bit 1 and are written highest
            // first. With two outputs, an answer of binary 100 gives "10".
            for (int bit = entry.outputCount - 1; bit >= 0; --bit)
                text += (raw >> (1 + bit)) & 1 ? '1' : '0';
            at->second.push_back(text);
        }
    }
    return at->second;
}

// The first vector (from 0) whose outputs are not the circuit's, or -1.
long firstMismatch(int circuit, const std::vector<std::string>& vectorTexts) {
    const Circuit& entry = circuitTable[circuit];
    const std::vector<std::string>& table = functionTable(circuit);
    const std::vector<uint8_t> bytes = [&] {
        std::vector<std::string> inputs;
        for (const std::string& text : vectorTexts)
            inputs.push_back(text.substr(0, entry.inputCount));
        return packedInputs(inputs);
    }();
    // Everything after the inputs is compared, so an output digit too many or too few is a
    // mismatch as well. No vectors at all count as a fit.
    for (size_t v = 0; v < vectorTexts.size(); ++v)
        if (vectorTexts[v].compare(entry.inputCount, std::string::npos, table[bytes[v]]) != 0)
            return static_cast<long>(v);
    return -1;
}

} // namespace

std::vector<std::string> referenceOutputs(int circuit, const std::vector<std::string>& inputs) {
    const std::vector<std::string>& table = functionTable(circuit);
    std::vector<std::string> outputs;
    for (uint8_t byte : packedInputs(inputs))
        outputs.push_back(table[byte]);
    return outputs;
}

void checkReferenceOutputs(int circuit, const std::string& path,
                           const std::vector<std::string>& vectorTexts) {
    const long bad = firstMismatch(circuit, vectorTexts);
    if (bad < 0)
        return;
    const Circuit& entry = circuitTable[circuit];
    const std::string& text = vectorTexts[static_cast<size_t>(bad)];
    std::string message =
        "'" + path + "': the reference outputs are not circuit " + std::to_string(circuit) +
        " " + entry.name + "'s: vector " + std::to_string(bad + 1) + " " +
        text.substr(0, entry.inputCount) + " gives " + text.substr(entry.inputCount) + ", " +
        entry.name + " gives " +
        referenceOutputs(circuit, {text.substr(0, entry.inputCount)}).front();
    std::string fits;
    // Just circuits of the same shape are tried, since firstMismatch cuts each text at the
    // circuit's own number of inputs.
    for (int other = 0; other < circuitCount(); ++other) {
        const Circuit& candidate = circuitTable[other];
        if (other == circuit || candidate.inputCount != entry.inputCount ||
            candidate.outputCount != entry.outputCount)
            continue;
        if (firstMismatch(other, vectorTexts) < 0)
            fits += (fits.empty() ? "" : ", ") + std::to_string(other) + " " + candidate.name;
    }
    message += fits.empty() ? "; no circuit's function fits"
                            : "; the function of circuit " + fits + " fits";
    throw ReportError(message);
}
