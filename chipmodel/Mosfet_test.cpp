/*
 * Checks mosfetCurrent in two stages. The first three tests share one table of operating points
 * and compare the current with square-law values, its derivatives with finite differences, and its
 * value with the one obtained after swapping drain and source. The later tests pass the same
 * models through setSubthreshold first and examine the exponential current below the threshold.
 */
#include "Mosfet.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Both models leave subthresholdCurrent at its default of 0, so the cut-off cases expect exactly
// no current. The pMOS threshold is positive because mosfetCurrent mirrors the voltages before it
// applies the nMOS equations.
const MosfetModel nmos{false, 240e-6, 0.8, 0.01};
const MosfetModel pmos{true, 160e-6, 0.9, 0.01};

struct CurrentCase {
    const char* what;
    MosfetModel model;
    // Voltages are absolute, not relative to the source. For "pmos saturated" (0, 0, 5) mirroring
    // gives vgs = 5 and vds = 5, so the overdrive is 5 - 0.9 = 4.1 and the modulation 1 + 0.01 * 5
    // = 1.05; the sign is negative since current flows from source to drain.
    double vd, vg, vs;
    double expected;
};

// Square-law values worked out by hand.
const CurrentCase currentCases[] = {
    {"nmos cut off", nmos, 5, 0.7, 0, 0},
    {"nmos saturated", nmos, 5, 5, 0, 0.5 * 240e-6 * 4.2 * 4.2 * 1.05},
    {"nmos triode", nmos, 1, 5, 0, 240e-6 * (4.2 * 1 - 0.5) * 1.01},
    {"nmos reversed", nmos, 0, 5, 1, -240e-6 * (4.2 * 1 - 0.5) * 1.01},
    {"pmos saturated", pmos, 0, 0, 5, -0.5 * 160e-6 * 4.1 * 4.1 * 1.05},
    {"pmos cut off", pmos, 0, 4.2, 5, 0},
    {"pmos triode", pmos, 4, 0, 5, -160e-6 * (4.1 * 1 - 0.5) * 1.01},
};

TEST(Mosfet, CurrentFollowsTheSquareLaw) {
    for (const CurrentCase& c : currentCases) {
        EXPECT_NEAR(mosfetCurrent(c.model, c.vd, c.vg, c.vs).id, c.expected, 1e-12) << c.what;
    }
}

TEST(Mosfet, DerivativesMatchFiniteDifferences) {
    // The points lie well away from the edges between regions, so a step this small never crosses
    // one and a one-sided difference is enough.
    const double h = 1e-7;
    for (const CurrentCase& c : currentCases) {
        MosfetCurrent at = mosfetCurrent(c.model, c.vd, c.vg, c.vs);
        double byDrain = (mosfetCurrent(c.model, c.vd + h, c.vg, c.vs).id - at.id) / h;
        double byGate = (mosfetCurrent(c.model, c.vd, c.vg + h, c.vs).id - at.id) / h;
        double bySource = (mosfetCurrent(c.model, c.vd, c.vg, c.vs + h).id - at.id) / h;
        EXPECT_NEAR(at.byDrain, byDrain, 1e-8) << c.what;
        EXPECT_NEAR(at.byGate, byGate, 1e-8) << c.what;
        EXPECT_NEAR(at.bySource, bySource, 1e-8) << c.what;
    }
}

TEST(Mosfet, DrainAndSourceAreInterchangeable) {
    for (const CurrentCase& c : currentCases) {
        EXPECT_DOUBLE_EQ(mosfetCurrent(c.model, c.vs, c.vg, c.vd).id,
                         -mosfetCurrent(c.model, c.vd, c.vg, c.vs).id)
            << c.what;
    }
}

} // namespace

namespace {

MosfetModel withSubthreshold(MosfetModel model, double kelvin) {
    // Works on a copy, so the shared constants keep their zero subthreshold current.
    setSubthreshold(model, kelvin, 1.5);
    return model;
}

// Below the threshold the current falls e-fold for every n kT/q of gate voltage, and it grows
// with temperature; at Vov = 0 it joins the square law without a step.
TEST(Mosfet, BelowTheThresholdTheCurrentIsExponential) {
    const MosfetModel room = withSubthreshold(nmos, 300.15);
    const double vt = thermalVoltage(300.15);
    EXPECT_NEAR(vt, 0.025865, 1e-5);
    // I0 = beta (n - 1) vt^2 with n = 1.5, about 8e-8 A.
    const double i0 = 240e-6 * 0.5 * vt * vt;
    EXPECT_NEAR(mosfetCurrent(room, 5, 0.8, 0).id, i0 * (1 - std::exp(-5 / vt)), 1e-15);
    const double off = mosfetCurrent(room, 5, 0, 0).id;
    // The exponent is -0.8 / 0.0388, about -20.6, inside the limit of -40 below which the model
    // drops the weak current.
    EXPECT_NEAR(off, i0 * std::exp(-0.8 / (1.5 * vt)), 1e-22);
    EXPECT_NEAR(mosfetCurrent(room, 5, 0.1, 0).id / off, std::exp(0.1 / (1.5 * vt)), 1e-6);
    // No current without a drain-source voltage, in either direction.
    EXPECT_EQ(mosfetCurrent(room, 1, 0, 1).id, 0);
    EXPECT_DOUBLE_EQ(mosfetCurrent(room, 0, 0, 5).id, -off);
    // The threshold does not move with temperature here; the larger slope voltage and I0 alone
    // raise the current some 280 times.
    EXPECT_GT(mosfetCurrent(withSubthreshold(nmos, 398.15), 5, 0, 0).id, 100 * off);
    // Continuous at the threshold.
    EXPECT_NEAR(mosfetCurrent(room, 5, 0.8 - 1e-9, 0).id, mosfetCurrent(room, 5, 0.8 + 1e-9, 0).id,
                1e-12);
    const MosfetModel hotP = withSubthreshold(pmos, 398.15);
    EXPECT_LT(mosfetCurrent(hotP, 0, 5, 5).id, 0);
}

TEST(Mosfet, SubthresholdDerivativesMatchFiniteDifferences) {
    const MosfetModel m = withSubthreshold(nmos, 300.15);
    for (double vg : {0.0, 0.5, 0.79}) {
        for (double vd : {0.01, 0.05, 1.0}) {
            MosfetCurrent at = mosfetCurrent(m, vd, vg, 0);
            double h = 1e-6;
            double byGate = (mosfetCurrent(m, vd, vg + h, 0).id - at.id) / h;
            double byDrain = (mosfetCurrent(m, vd + h, vg, 0).id - at.id) / h;
            // The absolute 1e-18 matters at vd = 1, where the drain term has shrunk to about
            // e^-38.7 and the relative tolerance is practically zero.
            EXPECT_NEAR(at.byGate, byGate, 1e-3 * std::fabs(byGate) + 1e-18) << vg << " " << vd;
            EXPECT_NEAR(at.byDrain, byDrain, 1e-3 * std::fabs(byDrain) + 1e-18) << vg << " " << vd;
        }
    }
}

} // namespace
