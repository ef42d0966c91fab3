// Values from Python checked before anything converts them: vectors, addresses, numbers and
// paths. Nothing is ever cast on the way in (0.7 is no bit, 264 no row, "x\0y" no path); the
// first value that breaks the rule is named with its position.
#pragma once

#include "Binding.h"

#include <cstdint>
#include <string>
#include <vector>

// What the values of one argument must be.
struct ValueRule {
    long long low;
    long long high;
    const char* holds; // how the message says it: "the integers 0 and 1"
};

inline constexpr ValueRule bitRule{0, 1, "the integers 0 and 1"};
inline constexpr ValueRule byteRule{0, 255, "integers 0 to 255"};

// The values of an integer array or sequence of `dimensions` levels (1: a sequence, 2: rows
// of equal length), in row order, with its shape. Accepted: numpy arrays of integers or bools,
// bytes, bytearray, and sequences (lists, tuples, ranges) of Python or numpy integers.
// ValueError naming `what`, the position and the value for anything else: a float, NaN,
// complex, string or object, a value outside the rule, rows of different lengths.
struct IntegerValues {
    std::vector<size_t> shape; // `dimensions` entries
    std::vector<uint8_t> values;
};
IntegerValues checkedIntegers(const py::object& given, int dimensions, const char* what,
                              const ValueRule& rule);

// One integer (a Python or numpy integer, not a float); TypeError for anything else and
// ValueError outside [low, high].
long long checkedNumber(const py::object& given, const char* what, long long low, long long high);

// A file system path given as str, bytes or os.PathLike, as the file system takes it.
// ValueError when it holds a NUL byte, which would cut it short.
std::string checkedPath(const py::object& given);
