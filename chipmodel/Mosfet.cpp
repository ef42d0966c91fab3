#include "Mosfet.h"

#include <algorithm>
#include <cmath>

namespace {

struct Level1 {
    double id;
    double gm;
    double gds;
};

// nMOS form with vds >= 0; channel-length modulation in both regions, as SPICE level 1 has it,
// plus the subthreshold current, which grows towards the threshold and stays at I0 above it
// (far below any channel current there).
// Inlined into mosfetCurrent, which every Newton step calls for every transistor of a group.
[[gnu::always_inline]] inline Level1 level1(const MosfetModel& m, double vgs, double vds) {
    double overdrive = vgs - m.threshold;
    Level1 result{0, 0, 0};
    // Below e^-40 of I0 (some 1e-25 A) the weak current is left out, and so are the
    // exponentials that cost most of a step.
    constexpr double negligible = -40;
    double weakExponent = std::min(overdrive, 0.0) / m.slopeVoltage;
    if (m.subthresholdCurrent > 0 && weakExponent > negligible) {
        // exp(0) is 1: an on transistor, or one without a drain-source voltage, needs none.
        double weak = m.subthresholdCurrent * (weakExponent == 0 ? 1 : std::exp(weakExponent));
        double drainExponent = -vds / m.thermalVoltage;
        double saturation = drainExponent == 0           ? 1
                            : drainExponent > negligible ? std::exp(drainExponent)
                                                         : 0;
        result.id = weak * (1 - saturation);
        result.gm = overdrive < 0 ? result.id / m.slopeVoltage : 0;
        result.gds = weak * saturation / m.thermalVoltage;
    }
    if (overdrive <= 0) {
        return result;
    }
    double beta = m.beta;
    double modulation = 1 + m.lambda * vds;
    if (vds < overdrive) {
        double base = overdrive * vds - 0.5 * vds * vds;
        return {result.id + beta * base * modulation, result.gm + beta * vds * modulation,
                result.gds + beta * ((overdrive - vds) * modulation + base * m.lambda)};
    }
    double base = 0.5 * overdrive * overdrive;
    return {result.id + beta * base * modulation, result.gm + beta * overdrive * modulation,
            result.gds + beta * base * m.lambda};
}

// nMOS form for any polarity of vds: the lower of drain and source acts as the source.
[[gnu::always_inline]] inline MosfetCurrent nmosForm(const MosfetModel& m, double vd, double vg,
                                                     double vs) {
    if (vd >= vs) {
        Level1 f = level1(m, vg - vs, vd - vs);
        return {f.id, f.gds, f.gm, -f.gm - f.gds};
    }
    Level1 r = level1(m, vg - vd, vs - vd);
    return {-r.id, r.gm + r.gds, -r.gm, -r.gds};
}

} // namespace

double thermalVoltage(double kelvin) {
    constexpr double boltzmannOverCharge = 8.617333262e-5; // volts per kelvin
    return boltzmannOverCharge * kelvin;
}

void setSubthreshold(MosfetModel& model, double kelvin, double slopeFactor) {
    double vt = thermalVoltage(kelvin);
    model.thermalVoltage = vt;
    model.slopeVoltage = slopeFactor * vt;
    model.subthresholdCurrent = model.beta * (slopeFactor - 1) * vt * vt;
}

MosfetCurrent mosfetCurrent(const MosfetModel& model, double vd, double vg, double vs) {
    if (!model.pmos) {
        return nmosForm(model, vd, vg, vs);
    }
    // A pMOS is an nMOS of mirrored voltages carrying the mirrored current.
    MosfetCurrent m = nmosForm(model, -vd, -vg, -vs);
    return {-m.id, m.byDrain, m.byGate, m.bySource};
}
