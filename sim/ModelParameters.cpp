/*
 * Sets model parameters from text by way of one table that pairs each name with a pointer to its
 * field. setModelParameter and modelParameterNames both walk that table, so a new entry there is
 * enough to make a parameter both settable and listed.
 */
#include "ChipModel.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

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
    // strtod reports a range error only through errno and does not reset it on success, so an old
    // value would look like a failure.
    errno = 0;
    char* end = nullptr;
    const double parsed = std::strtod(text.c_str(), &end);
    // Empty text needs its own test, as strtod then stops at the terminator just as it does after
    // a full number. The others refuse "1.5V", "1e999" and "inf".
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
        // The field keeps its old value when the text does not parse.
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
