// Input byte sequences that walk a cell through its histories: the comparison with ngspice and
// the dwell sweep use them.
#pragma once

#include <cstdint>
#include <vector>

// Every input byte of a cell with `inputCount` inputs once, ascending.
std::vector<uint8_t> exhaustiveVectors(int inputCount);

// A sequence in which every ordered pair of input bytes (the same byte twice included) follows
// one another exactly once: each vector is tested after every possible initialising vector.
// It starts and ends with byte 0 and holds 4^inputCount + 1 bytes.
std::vector<uint8_t> allPairsSequence(int inputCount);

// Random vectors that follow a seeded walk over every ordered pair, so that random triples
// (and longer histories) occur too.
inline constexpr int walkTailLength = 64;

// A seeded walk over every ordered pair: an Euler circuit like allPairsSequence's, but with each
// byte's successors taken in an order the seed shuffles, then walkTailLength random bytes. From
// 0 at power-up; 4^inputCount + 1 + walkTailLength bytes. The same seed gives the same walk.
std::vector<uint8_t> seededWalk(int inputCount, uint64_t seed);

// The seed of one cell's walk, from its circuit and cell numbers.
uint64_t walkSeed(int circuit, int cell);
