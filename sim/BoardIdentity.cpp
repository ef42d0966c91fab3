/*
 * Composes the text that identifies a board's chip, as blank-separated name=value pairs in a fixed
 * order. Values that could hold a blank or other special characters are percent-encoded, so a
 * reader can split on blanks; plain numbers go in directly.
 */
#include "BoardIdentity.h"

#include "PercentEncoding.h"

#include <charconv>
#include <cstdio>

namespace {

// The shortest text that reads back as the same double: 0.1, not 0.10000000000000001.
std::string shortestText(double value) {
    char text[64];
    // to_chars writes no terminating null, so the string is built from the end pointer.
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

std::string modelName(const SimOptions& options, bool mystery) {
    // The order decides: a mystery board hides its script or model, and a script hides the model
    // option.
    if (mystery) {
        return "mystery";
    }
    if (!options.scriptPath.empty()) {
        return "script";
    }
    return options.model == ModelKind::netlist ? "netlist" : "functional";
}

} // namespace

std::string boardIdentityVariable(int node) {
    return "KERBITSIM_BOARD_" + std::to_string(node);
}

std::string boardIdentity(const SimOptions& options, int node,
                          std::optional<uint64_t> mysteryCheck) {
    std::string text = "model=" + percentEncoded(modelName(options, mysteryCheck.has_value())) +
                       " variation=" + percentEncoded(shortestText(options.variation.sigma)) +
                       " seed=" + std::to_string(options.variation.seed) +
                       " chip=" + std::to_string(chipNumber(options, node));
    if (mysteryCheck) {
        char check[24];
        // Sixteen hex digits and the null fit in 24 chars; no 0x prefix or padding is written.
        std::snprintf(check, sizeof check, "%llx", static_cast<unsigned long long>(*mysteryCheck));
        text += std::string(" mystery=") + check;
    }
    for (const auto& [name, value] : options.parametersGiven) {
        text += " param." + percentEncoded(name) + "=" + percentEncoded(value);
    }
    return text;
}
