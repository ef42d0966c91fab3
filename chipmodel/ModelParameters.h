// Parameters of the electrical chip model, with their documented defaults and ranges, and
// setting them by name as command lines do.
#pragma once

#include <string>
#include <vector>

struct ModelParameters {
    double vdd = 5.0;                // supply, volts
    double bridgeResistance = 100.0; // ohms, a short between signal nets
    double railShortResistance = 10; // ohms, a short of a signal net to gnd or vdd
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
    // Share of a floating gate stub's capacitance that couples to its transistor's channel
    // (half to drain, half to source); the rest couples to the bulk.
    double gateCoupling = 0.9;
    double temperature = 27.0;      // degrees Celsius, for the leakage currents
    // Junction leakage of one diffusion terminal at 27 degrees Celsius, as two currents: the
    // diffusion current (its saturation current, growing as ni^2) and the generation current
    // in the depletion layer (growing as ni).
    double junctionLeakage = 1e-14;    // amperes: diffusion
    double junctionGeneration = 1e-13; // amperes: generation
    double subthresholdSlope = 1.5; // n: subthreshold current grows e-fold per n kT/q of gate
    bool monitorIncludesInputDrivers = true; // the input drivers draw from the monitored supply
    // The time base: each vector is applied for the board's dwell time, the time from taking a
    // vector to reading its answer, and each input moves to its new level along a ramp of
    // inputEdgeTime through its driver.
    double dwellTime = 100e-6;    // seconds
    double inputEdgeTime = 1e-9; // seconds

    bool operator==(const ModelParameters&) const = default;
};

// One parameter as command lines name it, with its documented range (both ends included).
struct ModelParameterInfo {
    const char* name;
    double ModelParameters::*number; // null for a yes/no parameter
    bool ModelParameters::*flag;     // null for a number
    double low, high;
    const char* unit; // "V", "ohm", ... or "" for a plain number
};

// Every parameter, in declaration order.
const std::vector<ModelParameterInfo>& modelParameterTable();

// Sets one parameter by its name. A number takes a decimal or exponent form ("5", "1e-5"); a
// yes/no parameter takes 0 or 1. False for an unknown name or a value that does not parse.
bool setModelParameter(ModelParameters& parameters, const std::string& name,
                       const std::string& value);

// Reads a whole text as a finite number ("5", "1e-5"); false for anything else.
bool parseParameterValue(const std::string& text, double* number);

// The names setModelParameter knows, in declaration order.
std::vector<std::string> modelParameterNames();

// Why the parameters cannot make a model (a value outside its documented range, named with
// the range), or an empty text when they can. Lets a program refuse bad options before it
// serves anything.
std::string modelParameterError(const ModelParameters& parameters);
