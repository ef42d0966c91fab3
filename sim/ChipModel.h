// What a virtual board asks of the chip it carries: the answer byte of one cell to one vector.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Parameters of the electrical chip model, with their documented defaults.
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

class ChipModel {
  public:
    virtual ~ChipModel() = default;

    // Answer byte of the cell at (block, column, row) to one input byte: bit 0 the current
    // monitor's pass bit (1 = pass; always 1 while the block's BiCM switch is off), bit 1 + k
    // output Yk. Input A is bit 0. A cell whose defect makes it sequential keeps its state
    // between calls.
    virtual uint8_t answer(uint8_t block, uint8_t column, uint8_t row, uint8_t input,
                           bool bicmOn) = 0;
};
