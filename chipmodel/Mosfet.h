// Level-1 (square-law) MOSFET equations, symmetric in drain and source, with a subthreshold
// current below the threshold.
#pragma once

struct MosfetModel {
    bool pmos;
    double beta;      // KP * W / L, A/V^2
    double threshold; // VTO in the nMOS form, volts: a pMOS carries -VTO
    double lambda;    // 1/V
    // Below the threshold: I0 exp(Vov / (n kT/q)) (1 - exp(-Vds / (kT/q))), where I0 is the
    // current at Vov = 0 (0: no subthreshold current).
    double subthresholdCurrent = 0; // I0, amperes
    double slopeVoltage = 1;        // n kT/q, volts
    double thermalVoltage = 1;      // kT/q, volts
};

// The subthreshold model of a transistor of gain `beta` at `kelvin`, slope factor n:
// I0 = beta (n - 1) (kT/q)^2, the usual match of the weak-inversion current to the square law.
void setSubthreshold(MosfetModel& model, double kelvin, double slopeFactor);

// kT/q in volts.
double thermalVoltage(double kelvin);

// Drain-to-source current and its partial derivatives by the three terminal voltages.
struct MosfetCurrent {
    double id;
    double byDrain;
    double byGate;
    double bySource;
};

MosfetCurrent mosfetCurrent(const MosfetModel& model, double vd, double vg, double vs);
