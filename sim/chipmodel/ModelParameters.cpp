/*
 * Sets model parameters from text and checks the result. One table pairs each name with a pointer
 * to its field, and both the setter and the name list walk it, so a name that is listed can also
 * be set. Setting checks only that the text is a finite number; ranges are checked over the whole
 * struct by modelParameterError, so call that after the last value is set.
 */
#include "ModelParameters.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace {

struct ParameterName {
    const char* name;
    double ModelParameters::*field;
};

// Every parameter a command line may set, by its field name.
const ParameterName parameterNames[] = {
    {"vdd", &ModelParameters::vdd},
    {"bridgeResistance", &ModelParameters::bridgeResistance},
    {"currentThreshold", &ModelParameters::currentThreshold},
    {"nmosVto", &ModelParameters::nmosVto},
    {"nmosKp", &ModelParameters::nmosKp},
    {"nmosWOverL", &ModelParameters::nmosWOverL},
    {"nmosLambda", &ModelParameters::nmosLambda},
    {"pmosVto", &ModelParameters::pmosVto},
    {"pmosKp", &ModelParameters::pmosKp},
    {"pmosWOverL", &ModelParameters::pmosWOverL},
    {"pmosLambda", &ModelParameters::pmosLambda},
    {"inputDriverResistance", &ModelParameters::inputDriverResistance},
};

} // namespace

bool parseParameterValue(const std::string& text, double* number) {
    // strtod sets errno on a range error but never clears it, so an older error would otherwise
    // reject a good number.
    errno = 0;
    char* end = nullptr;
    const double parsed = std::strtod(text.c_str(), &end);
    // Empty text needs its own test, since end then already points at the terminator. "5V" stops
    // at the V, "1e999" sets errno, and "inf" and "nan" parse but are not finite.
    if (text.empty() || *end != '\0' || errno != 0 || !std::isfinite(parsed)) {
        return false;
    }
    *number = parsed;
    return true;
}

bool setModelParameter(ModelParameters& parameters, const std::string& name,
                       const std::string& value) {
    for (const ParameterName& entry : parameterNames) {
        if (name != entry.name) {
            continue;
        }
        // A value that fails to parse leaves the field as it was.
        return parseParameterValue(value, &(parameters.*entry.field));
    }
    return false;
}

std::vector<std::string> modelParameterNames() {
    std::vector<std::string> names;
    for (const ParameterName& entry : parameterNames) {
        names.push_back(entry.name);
    }
    return names;
}

std::string modelParameterError(const ModelParameters& parameters) {
    const std::pair<double, const char*> positive[] = {
        {parameters.vdd, "vdd"},
        {parameters.bridgeResistance, "bridgeResistance"},
        {parameters.currentThreshold, "currentThreshold"},
        {parameters.nmosKp, "nmosKp"},
        {parameters.nmosWOverL, "nmosWOverL"},
        {parameters.pmosKp, "pmosKp"},
        {parameters.pmosWOverL, "pmosWOverL"},
        {parameters.inputDriverResistance, "inputDriverResistance"},
    };
    for (const auto& [value, name] : positive) {
        // Written as a negation so that NaN, which compares false with everything, is refused too.
        if (!(value > 0)) {
            return std::string("model parameter ") + name + " must be above 0";
        }
    }
    if (!(parameters.nmosLambda >= 0) || !(parameters.pmosLambda >= 0)) {
        return "model parameters nmosLambda and pmosLambda must not be below 0";
    }
    return {};
}
