// Input byte sequences the comparison with ngspice walks through.
#pragma once

#include <cstdint>
#include <vector>

// Every input byte of a cell with `inputCount` inputs once, ascending.
std::vector<uint8_t> exhaustiveVectors(int inputCount);

// A sequence in which every ordered pair of input bytes (the same byte twice included) follows
// one another exactly once: each vector is tested after every possible initialising vector.
// It starts and ends with byte 0 and holds 4^inputCount + 1 bytes.
std::vector<uint8_t> allPairsSequence(int inputCount);
