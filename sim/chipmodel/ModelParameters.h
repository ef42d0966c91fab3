// Parameters of the electrical chip model, with their documented defaults, and setting them
// by name as command lines do.
#pragma once

#include <string>
#include <vector>

struct ModelParameters {
    double vdd = 5.0;                // supply, volts
    double bridgeResistance = 100.0; // ohms, a short between signal nets
    double currentThreshold = 10e-6; // amperes: quiescent supply current above it fails
    double nmosVto = 0.8;            // volts
    double nmosKp = 120e-6;          // A/V^2
    double nmosWOverL = 2.0;
    double nmosLambda = 0.01; // 1/V
    double pmosVto = -0.9;    // volts
    double pmosKp = 40e-6;    // A/V^2
    double pmosWOverL = 4.0;
    double pmosLambda = 0.01;            // 1/V
    double inputDriverResistance = 50.0; // ohms, output resistance of each on-chip input driver

    bool operator==(const ModelParameters&) const = default;
};

// Sets one parameter by its name (the field name above). False for an unknown name or a
// value that does not parse.
bool setModelParameter(ModelParameters& parameters, const std::string& name,
                       const std::string& value);

// Reads a whole text as a finite number ("5", "1e-5"); false for anything else.
bool parseParameterValue(const std::string& text, double* number);

// The names setModelParameter knows, in declaration order.
std::vector<std::string> modelParameterNames();

// Why the parameters cannot make a model (a value outside its documented range), or an empty
// text when they can. Lets a program refuse bad options before it serves anything.
std::string modelParameterError(const ModelParameters& parameters);
