#include "Variation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// splitmix64: a well-mixed 64-bit value from a counter.
uint64_t mix(uint64_t x) {
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

// A uniform number in (0, 1) from 53 bits of the hash.
double uniform(uint64_t bits) {
    return (static_cast<double>(bits >> 11) + 0.5) / 9007199254740992.0;
}

// A standard normal draw (Box-Muller) for one parameter of one cell of one chip. The chip
// number is mixed in as 64 bits: below 2^32 that is the same key as when chips were numbered
// by their board's node, so the lots drawn before keep their chips.
double standardNormal(const Variation& variation, uint64_t chip, int circuit, int cell, int which) {
    uint64_t key = mix(mix(variation.seed) ^ chip);
    for (int part : {circuit, cell, which}) {
        key = mix(key ^ static_cast<uint64_t>(static_cast<uint32_t>(part)));
    }
    double u1 = uniform(mix(key ^ 1)), u2 = uniform(mix(key ^ 2));
    return std::sqrt(-2 * std::log(u1)) * std::cos(2 * std::numbers::pi * u2);
}

void keepInRange(ModelParameters& parameters, double ModelParameters::*field) {
    for (const ModelParameterInfo& entry : modelParameterTable()) {
        if (entry.number == field) {
            parameters.*field = std::clamp(parameters.*field, entry.low, entry.high);
        }
    }
}

} // namespace

ModelParameters cellParameters(const ModelParameters& nominal, const Variation& variation,
                               uint64_t chip, int circuit, int cell) {
    ModelParameters drawn = nominal;
    if (variation.sigma <= 0) {
        return drawn;
    }
    enum Which { nmosVto, pmosVto, nmosKp, pmosKp, bridge, railShort };
    auto z = [&](Which which) { return standardNormal(variation, chip, circuit, cell, which); };
    const double s = variation.sigma;
    drawn.nmosVto = nominal.nmosVto * (1 + s * z(nmosVto));
    drawn.pmosVto = nominal.pmosVto * (1 + s * z(pmosVto));
    drawn.nmosKp = nominal.nmosKp * std::exp(s * z(nmosKp));
    drawn.pmosKp = nominal.pmosKp * std::exp(s * z(pmosKp));
    drawn.bridgeResistance = nominal.bridgeResistance * std::exp(s * z(bridge));
    drawn.railShortResistance = nominal.railShortResistance * std::exp(s * z(railShort));
    for (double ModelParameters::*field :
         {&ModelParameters::nmosVto, &ModelParameters::pmosVto, &ModelParameters::nmosKp,
          &ModelParameters::pmosKp, &ModelParameters::bridgeResistance,
          &ModelParameters::railShortResistance}) {
        keepInRange(drawn, field);
    }
    return drawn;
}
