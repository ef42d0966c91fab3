// The page's marks stay apart for readers with colour-vision deficiencies: every pair of marks
// that share a picture is at least 15 CIEDE2000 apart under simulated protanopia, deuteranopia
// and tritanopia (and in full colour).
#include "Svg.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

using Rgb = std::array<double, 3>; // 0 to 255, sRGB
using Lab = std::array<double, 3>;

// "#ff8000" gives 255, 128, 0. A component that cannot be parsed stays 0.
Rgb fromHex(const char* hex) {
    unsigned r = 0, g = 0, b = 0;
    std::sscanf(hex, "#%02x%02x%02x", &r, &g, &b);
    return {double(r), double(g), double(b)};
}

// Undoes the sRGB curve, giving 0 to 1. Dark values lie on its straight part: 10 / 255 = 0.039 is
// below the limit and is divided by 12.92, giving about 0.003.
double toLinear(double c) {
    c /= 255;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double fromLinear(double c) {
    // The matrices have negative entries and can leave the range: pure red under protanopia gets
    // -0.003882 as its blue part, which becomes 0.
    c = std::clamp(c, 0.0, 1.0);
    return 255 * (c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055);
}

// Machado, Oliveira and Fernandes (2009), severity 1, on linear RGB.
using Matrix = std::array<std::array<double, 3>, 3>;
const Matrix protanopia = {{{0.152286, 1.052583, -0.204868},
                            {0.114503, 0.786281, 0.099216},
                            {-0.003882, -0.048116, 1.051998}}};
const Matrix deuteranopia = {{{0.367322, 0.860646, -0.227968},
                              {0.280085, 0.672501, 0.047413},
                              {-0.011820, 0.042940, 0.968881}}};
const Matrix tritanopia = {{{1.255528, -0.076749, -0.178779},
                            {-0.078411, 0.930809, 0.147602},
                            {0.004733, 0.691367, 0.303900}}};
const Matrix identity = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

Rgb simulate(const Rgb& rgb, const Matrix& m) {
    // The matrices apply to linear light, so the values are decoded first and encoded again
    // afterwards; with the identity matrix the colour comes back unchanged but for rounding.
    const Rgb linear = {toLinear(rgb[0]), toLinear(rgb[1]), toLinear(rgb[2])};
    Rgb out{};
    for (int i = 0; i < 3; ++i)
        out[i] = fromLinear(m[i][0] * linear[0] + m[i][1] * linear[1] + m[i][2] * linear[2]);
    return out;
}

Lab toLab(const Rgb& rgb) {
    const double r = toLinear(rgb[0]), g = toLinear(rgb[1]), b = toLinear(rgb[2]);
    // The divisors are the white point: for white the first row adds up to 0.95047, so all three
    // values are 1 and the result is L = 100, a = b = 0.
    const double xyz[3] = {(0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047,
                           0.2126729 * r + 0.7151522 * g + 0.0721750 * b,
                           (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883};
    double f[3];
    // The cube root is too steep near black, so small values use a straight line that meets it at
    // (6/29)^3.
    for (int i = 0; i < 3; ++i)
        f[i] = xyz[i] > std::pow(6.0 / 29, 3) ? std::cbrt(xyz[i])
                                               : xyz[i] / (3 * std::pow(6.0 / 29, 2)) + 4.0 / 29;
    return {116 * f[1] - 16, 500 * (f[0] - f[1]), 200 * (f[1] - f[2])};
}

double radians(double degrees) {
    return degrees * M_PI / 180;
}

// CIEDE2000 (Sharma, Wu and Dalal 2005), with kL = kC = kH = 1.
double ciede2000(const Lab& one, const Lab& two) {
    const auto [L1, a1, b1] = one;
    const auto [L2, a2, b2] = two;
    const double meanC = (std::hypot(a1, b1) + std::hypot(a2, b2)) / 2;
    // Stretches the a axis for dull colours: at chroma 0 G is 0.5 and a grows by half, while for
    // strong colours G approaches 0.
    const double G = 0.5 * (1 - std::sqrt(std::pow(meanC, 7) / (std::pow(meanC, 7) + std::pow(25, 7))));
    const double a1p = (1 + G) * a1, a2p = (1 + G) * a2;
    const double C1 = std::hypot(a1p, b1), C2 = std::hypot(a2p, b2);
    const auto hue = [](double b, double a) {
        const double h = std::atan2(b, a) * 180 / M_PI;
        // atan2 gives -180 to 180 degrees; hues are kept from 0 to 360, so -90 becomes 270.
        return h < 0 ? h + 360 : h;
    };
    const double h1 = hue(b1, a1p), h2 = hue(b2, a2p);
    // Takes the shorter way round the circle: from 350 to 10 the difference is -340, which becomes
    // 20. Where one colour is grey it has no hue, and the difference stays 0.
    double dh = 0;
    if (C1 * C2 != 0) {
        dh = h2 - h1;
        if (dh > 180)
            dh -= 360;
        else if (dh < -180)
            dh += 360;
    }
    const double dL = L2 - L1, dC = C2 - C1;
    const double dH = 2 * std::sqrt(C1 * C2) * std::sin(radians(dh / 2));
    const double meanL = (L1 + L2) / 2, meanCp = (C1 + C2) / 2;
    // If one colour is grey its hue is 0, so the sum is the other's hue. Otherwise this is the
    // middle of the shorter arc: 350 and 10 lie 340 apart and add up to 360, which gives 0 and not
    // 180.
    double meanH = h1 + h2;
    if (C1 * C2 != 0)
        meanH = std::abs(h1 - h2) <= 180 ? (h1 + h2) / 2
                : h1 + h2 < 360           ? (h1 + h2 + 360) / 2
                                          : (h1 + h2 - 360) / 2;
    const double T = 1 - 0.17 * std::cos(radians(meanH - 30)) +
                     0.24 * std::cos(radians(2 * meanH)) +
                     0.32 * std::cos(radians(3 * meanH + 6)) -
                     0.20 * std::cos(radians(4 * meanH - 63));
    // Peaks at 30 for hue 275, in the blues, and falls to about 11 at 25 degrees to either side;
    // RT uses it to couple the chroma and hue differences there.
    const double dTheta = 30 * std::exp(-std::pow((meanH - 275) / 25, 2));
    const double RC = 2 * std::sqrt(std::pow(meanCp, 7) / (std::pow(meanCp, 7) + std::pow(25, 7)));
    const double SL = 1 + 0.015 * std::pow(meanL - 50, 2) / std::sqrt(20 + std::pow(meanL - 50, 2));
    const double SC = 1 + 0.045 * meanCp, SH = 1 + 0.015 * meanCp * T;
    const double RT = -std::sin(radians(2 * dTheta)) * RC;
    return std::sqrt(std::pow(dL / SL, 2) + std::pow(dC / SC, 2) + std::pow(dH / SH, 2) +
                     RT * (dC / SC) * (dH / SH));
}

TEST(Palette, Ciede2000MatchesPublishedPairs) {
    // Sharma, Wu and Dalal's test data, pairs 1, 7 and 17.
    EXPECT_NEAR(ciede2000({50, 2.6772, -79.7751}, {50, 0, -82.7485}), 2.0425, 1e-4);
    // The first colour is grey, which takes the branches where C1 * C2 is 0.
    EXPECT_NEAR(ciede2000({50, 0, 0}, {50, -1, 2}), 2.3669, 1e-4);
    // The one pair here that differs in lightness, and so tests the weight SL.
    EXPECT_NEAR(ciede2000({50, 2.5, 0}, {73, 25, -18}), 27.1492, 1e-4);
}

TEST(Palette, EveryPairOfMarksStaysApartUnderColourBlindness) {
    const std::pair<const char*, const Matrix*> visions[] = {{"full colour", &identity},
                                                             {"protanopia", &protanopia},
                                                             {"deuteranopia", &deuteranopia},
                                                             {"tritanopia", &tritanopia}};
    double closest = 1e9;
    for (const PictureMarks& picture : pictureMarks())
        for (const auto& [vision, matrix] : visions)
            for (size_t i = 0; i < picture.marks.size(); ++i)
                for (size_t j = i + 1; j < picture.marks.size(); ++j) {
                    // The distance is the same in both directions, so j starts after i: four marks
                    // give 6 pairs, or 24 checks over the four visions.
                    const double distance =
                        ciede2000(toLab(simulate(fromHex(picture.marks[i]->colour), *matrix)),
                                  toLab(simulate(fromHex(picture.marks[j]->colour), *matrix)));
                    closest = std::min(closest, distance);
                    // EXPECT lets the loop go on, so that one run names each pair that is too
                    // close.
                    EXPECT_GE(distance, 15) << picture.picture << ", " << vision << ": "
                                            << picture.marks[i]->label << " against "
                                            << picture.marks[j]->label;
                }
    std::printf("closest pair of marks: %.1f CIEDE2000\n", closest);
}

TEST(Palette, ThePageStyleUsesThePalette) {
    const std::string css = paletteCss();
    for (const StatusColour* colour : {&voltageOnlyColour, &currentOnlyColour, &bothColour,
                                       &neitherColour, &referenceColour, &otherColour})
        EXPECT_NE(css.find("." + std::string(colour->cssClass) + " { fill: " + colour->colour),
                  std::string::npos)
            << colour->label;
}

} // namespace
