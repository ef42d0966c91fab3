#include "Mosfet.h"

namespace {

struct Level1 {
    double id;
    double gm;
    double gds;
};

// nMOS form with vds >= 0; channel-length modulation in both regions, as SPICE level 1 has it.
Level1 level1(double beta, double vt, double lambda, double vgs, double vds) {
    double overdrive = vgs - vt;
    if (overdrive <= 0) {
        return {0, 0, 0};
    }
    double modulation = 1 + lambda * vds;
    if (vds < overdrive) {
        double base = overdrive * vds - 0.5 * vds * vds;
        return {beta * base * modulation, beta * vds * modulation,
                beta * ((overdrive - vds) * modulation + base * lambda)};
    }
    double base = 0.5 * overdrive * overdrive;
    return {beta * base * modulation, beta * overdrive * modulation, beta * base * lambda};
}

// nMOS form for any polarity of vds: the lower of drain and source acts as the source.
MosfetCurrent nmosForm(double beta, double vt, double lambda, double vd, double vg, double vs) {
    if (vd >= vs) {
        Level1 f = level1(beta, vt, lambda, vg - vs, vd - vs);
        return {f.id, f.gds, f.gm, -f.gm - f.gds};
    }
    Level1 r = level1(beta, vt, lambda, vg - vd, vs - vd);
    return {-r.id, r.gm + r.gds, -r.gm, -r.gds};
}

} // namespace

MosfetCurrent mosfetCurrent(const MosfetModel& model, double vd, double vg, double vs) {
    if (!model.pmos) {
        return nmosForm(model.beta, model.threshold, model.lambda, vd, vg, vs);
    }
    // A pMOS is an nMOS of mirrored voltages carrying the mirrored current.
    MosfetCurrent m = nmosForm(model.beta, model.threshold, model.lambda, -vd, -vg, -vs);
    return {-m.id, m.byDrain, m.byGate, m.bySource};
}
