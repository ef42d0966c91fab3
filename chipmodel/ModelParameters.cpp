#include "ModelParameters.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

using P = ModelParameters;

// The ranges keep the model where its solver works and its physics holds: resistances
// between 10 milliohms and 100 megohms stay far below the conductance where elimination loses
// digits and far above the leakage paths; a supply up to 30 V and
// thresholds of at most 3 V keep the level-1 equations in their domain.
const std::vector<ModelParameterInfo> table = {
    {"vdd", &P::vdd, nullptr, 0.5, 30, "V"},
    {"bridgeResistance", &P::bridgeResistance, nullptr, 0.01, 1e8, "ohm"},
    {"railShortResistance", &P::railShortResistance, nullptr, 0.01, 1e8, "ohm"},
    {"currentThreshold", &P::currentThreshold, nullptr, 1e-15, 10, "A"},
    {"nmosVto", &P::nmosVto, nullptr, 0.05, 3, "V"},
    {"nmosKp", &P::nmosKp, nullptr, 1e-7, 1e-2, "A/V^2"},
    {"nmosWOverL", &P::nmosWOverL, nullptr, 0.1, 1000, ""},
    {"nmosLambda", &P::nmosLambda, nullptr, 0, 1, "1/V"},
    {"pmosVto", &P::pmosVto, nullptr, -3, -0.05, "V"},
    {"pmosKp", &P::pmosKp, nullptr, 1e-7, 1e-2, "A/V^2"},
    {"pmosWOverL", &P::pmosWOverL, nullptr, 0.1, 1000, ""},
    {"pmosLambda", &P::pmosLambda, nullptr, 0, 1, "1/V"},
    {"inputDriverResistance", &P::inputDriverResistance, nullptr, 0.01, 1e6, "ohm"},
    {"gateCoupling", &P::gateCoupling, nullptr, 0, 1, ""},
    {"temperature", &P::temperature, nullptr, -55, 200, "degrees Celsius"},
    {"junctionLeakage", &P::junctionLeakage, nullptr, 0, 1e-6, "A"},
    {"junctionGeneration", &P::junctionGeneration, nullptr, 0, 1e-6, "A"},
    {"subthresholdSlope", &P::subthresholdSlope, nullptr, 1, 3, ""},
    {"monitorIncludesInputDrivers", nullptr, &P::monitorIncludesInputDrivers, 0, 1, ""},
    // From a nanosecond, some ten gate delays, to a second; an edge from a picosecond, faster
    // than any node of a cell, to a millisecond.
    {"dwellTime", &P::dwellTime, nullptr, 1e-9, 1, "s"},
    {"inputEdgeTime", &P::inputEdgeTime, nullptr, 1e-12, 1e-3, "s"},
};

std::string shortNumber(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

} // namespace

const std::vector<ModelParameterInfo>& modelParameterTable() {
    return table;
}

bool parseParameterValue(const std::string& text, double* number) {
    errno = 0;
    char* end = nullptr;
    const double parsed = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || errno != 0 || !std::isfinite(parsed)) {
        return false;
    }
    *number = parsed;
    return true;
}

bool setModelParameter(ModelParameters& parameters, const std::string& name,
                       const std::string& value) {
    for (const ModelParameterInfo& entry : table) {
        if (name != entry.name) {
            continue;
        }
        if (entry.flag) {
            if (value != "0" && value != "1") {
                return false;
            }
            parameters.*entry.flag = value == "1";
            return true;
        }
        return parseParameterValue(value, &(parameters.*entry.number));
    }
    return false;
}

std::vector<std::string> modelParameterNames() {
    std::vector<std::string> names;
    for (const ModelParameterInfo& entry : table) {
        names.push_back(entry.name);
    }
    return names;
}

std::string modelParameterError(const ModelParameters& parameters) {
    for (const ModelParameterInfo& entry : table) {
        if (!entry.number) {
            continue; // a yes/no parameter is in range once set
        }
        const double value = parameters.*entry.number;
        if (value >= entry.low && value <= entry.high) {
            continue;
        }
        std::string unit = *entry.unit ? std::string(" ") + entry.unit : "";
        return std::string("model parameter ") + entry.name + " must lie within " +
               shortNumber(entry.low) + " to " + shortNumber(entry.high) + unit + " (got " +
               shortNumber(value) + ")";
    }
    // The edge is part of the vector's time.
    if (parameters.inputEdgeTime > parameters.dwellTime / 2) {
        return "model parameter inputEdgeTime must be at most half of dwellTime (got " +
               shortNumber(parameters.inputEdgeTime) + " s against " +
               shortNumber(parameters.dwellTime) + " s)";
    }
    return {};
}
