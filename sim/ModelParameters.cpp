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

bool setModelParameter(ModelParameters& parameters, const std::string& name,
                       const std::string& value) {
    for (const ParameterName& entry : parameterNames) {
        if (name != entry.name) {
            continue;
        }
        errno = 0;
        char* end = nullptr;
        double number = std::strtod(value.c_str(), &end);
        if (value.empty() || *end != '\0' || errno != 0 || !std::isfinite(number)) {
            return false;
        }
        parameters.*entry.field = number;
        return true;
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
