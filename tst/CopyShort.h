// Copies of a few bytes, as vector rows are: a call to memcpy for each costs more than the copy.
#pragma once

#include <cstddef>
#include <cstring>

// Copies `count` bytes; up to 16 with two fixed-size moves that may overlap, which compile to
// plain loads and stores.
inline void copyShort(char* to, const char* from, size_t count) {
    if (count >= 8 && count <= 16) {
        std::memcpy(to, from, 8);
        std::memcpy(to + count - 8, from + count - 8, 8);
    } else if (count >= 4 && count < 8) {
        std::memcpy(to, from, 4);
        std::memcpy(to + count - 4, from + count - 4, 4);
    } else if (count < 4) {
        for (size_t i = 0; i < count; ++i)
            to[i] = from[i];
    } else {
        std::memcpy(to, from, count);
    }
}
