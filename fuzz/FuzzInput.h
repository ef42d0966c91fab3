// Takes one fuzz input apart: choices and small numbers from the front, byte by byte, so that
// every input means something and a shorter input just ends the choices early.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

class FuzzInput {
  public:
    FuzzInput(const uint8_t* data, size_t size) : bytes_(data, size) {}

    bool empty() const { return bytes_.empty(); }

    // The next byte; 0 once the input is used up.
    uint8_t byte() {
        if (bytes_.empty())
            return 0;
        const uint8_t first = bytes_.front();
        bytes_ = bytes_.subspan(1);
        return first;
    }

    // A number in [0, limit) from the next two bytes; limit must be at least 1.
    uint32_t below(uint32_t limit) {
        const uint32_t high = byte();
        return ((high << 8) | byte()) % limit;
    }

    // Up to `count` bytes, fewer when the input ends first.
    std::span<const uint8_t> take(size_t count) {
        const size_t length = std::min(count, bytes_.size());
        const std::span<const uint8_t> part = bytes_.first(length);
        bytes_ = bytes_.subspan(length);
        return part;
    }

  private:
    std::span<const uint8_t> bytes_;
};
