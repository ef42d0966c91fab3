/*
 * Runs mosfetCurrent over one table of bias points for both polarities: cut-off, triode,
 * saturation and an nMOS with drain below source. The same points serve for the current itself,
 * its partial derivatives and the sign change when drain and source swap.
 */
#include "Mosfet.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Both thresholds are positive because the model takes them in the nMOS form: a pMOS with VTO of
// -0.9 V carries 0.9.
const MosfetModel nmos{false, 240e-6, 0.8, 0.01};
const MosfetModel pmos{true, 160e-6, 0.9, 0.01};

struct CurrentCase {
    const char* what;
    MosfetModel model;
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
    // The step must not cross into another region, where different equations hold. The nearest
    // points are the cut-off ones, 0.1 V below threshold.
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
