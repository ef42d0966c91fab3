#include "CellEquations.h"

#include "ChipModelTestCells.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double boltzmann = 8.617333262e-5; // eV per kelvin
constexpr double gap = 1.12;                 // eV
constexpr double reference = 300.15;         // kelvin

// The two leakage terms against their formulas: diffusion as ni^2, T^3 exp(-Eg / kT);
// generation as ni, T^1.5 exp(-Eg / 2kT); each scaled from its value at 27 degrees C.
TEST(CellEquations, JunctionLeakageFollowsDiffusionAndGenerationLaws) {
    for (double celsius : {-55.0, 0.0, 27.0, 60.0, 85.0, 125.0, 200.0}) {
        ModelParameters parameters;
        parameters.temperature = celsius;
        const double kelvin = celsius + 273.15;
        const double arrhenius = gap / boltzmann * (1 / reference - 1 / kelvin);
        const double diffusion = 1e-14 * std::pow(kelvin / reference, 3) * std::exp(arrhenius);
        const double generation =
            1e-13 * std::pow(kelvin / reference, 1.5) * std::exp(arrhenius / 2);
        JunctionSaturation at = junctionSaturationAt(parameters);
        EXPECT_NEAR(at.diffusion, diffusion, 1e-9 * diffusion) << celsius;
        EXPECT_NEAR(at.generation, generation, 1e-9 * generation) << celsius;
    }
}

// What that means near room temperature and hot: generation leads below some 60 degrees C,
// where the total doubles about every 8 degrees; diffusion leads above and doubles about every
// 8 degrees at 125 degrees C; the total grows some 1e4 times from 27 to 125 degrees C (pure
// diffusion would double every 4.5 degrees at room temperature and grow 1e5 times).
TEST(CellEquations, LeakageDoublesAsTheDocsSay) {
    auto total = [](double celsius) {
        ModelParameters parameters;
        parameters.temperature = celsius;
        JunctionSaturation at = junctionSaturationAt(parameters);
        return at.diffusion + at.generation;
    };
    auto doubling = [&](double celsius) {
        return 1.0 / std::log2(total(celsius + 0.5) / total(celsius - 0.5));
    };
    auto leads = [](double celsius) {
        ModelParameters parameters;
        parameters.temperature = celsius;
        JunctionSaturation at = junctionSaturationAt(parameters);
        return at.diffusion > at.generation;
    };
    EXPECT_FALSE(leads(55));
    EXPECT_TRUE(leads(65));
    EXPECT_NEAR(doubling(27), 8.2, 0.3);
    EXPECT_NEAR(doubling(125), 7.9, 0.3);
    EXPECT_NEAR(total(125) / total(27), 9.3e3, 0.2e3);
}

// Reverse current of one junction: Is (1 - exp(-Vr / (kT/q))) + Ig (1 - exp(-Vr / (2 kT/q))),
// with its derivative.
TEST(CellEquations, JunctionCurrentHasTheDiodeShapeOfEachTerm) {
    ModelParameters parameters;
    parameters.temperature = 125;
    CellEquations equations(buildCellNetlist(11, 0, parameters), parameters);
    JunctionSaturation at = junctionSaturationAt(parameters);
    const double vt = boltzmann * (125 + 273.15);
    for (double reverse : {0.0, 1e-6, 0.01, 0.05, 0.2, 1.0, 5.0, -0.01}) {
        double slope = 0;
        double current = equations.junctionCurrent(reverse, &slope);
        double expected =
            at.diffusion * -std::expm1(-reverse / vt) + at.generation * -std::expm1(-reverse / (2 * vt));
        EXPECT_NEAR(current, expected, 1e-9 * (at.diffusion + at.generation)) << reverse;
        double step = 1e-7, ignored = 0;
        double numeric = (equations.junctionCurrent(reverse + step, &ignored) -
                          equations.junctionCurrent(reverse - step, &ignored)) /
                         (2 * step);
        EXPECT_NEAR(slope, numeric, 1e-5 * (at.diffusion + at.generation) / vt) << reverse;
    }
}

} // namespace
