// Level-1 (square-law) MOSFET equations, symmetric in drain and source.
#pragma once

struct MosfetModel {
    bool pmos;
    double beta;      // KP * W / L, A/V^2
    double threshold; // VTO in the nMOS form, volts: a pMOS carries -VTO
    double lambda;    // 1/V
};

// Drain-to-source current and its partial derivatives by the three terminal voltages.
struct MosfetCurrent {
    double id;
    double byDrain;
    double byGate;
    double bySource;
};

MosfetCurrent mosfetCurrent(const MosfetModel& model, double vd, double vg, double vs);
