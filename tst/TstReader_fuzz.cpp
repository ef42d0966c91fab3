// Fuzz entry: any bytes, read as a TST file, either fill a set or end in a TstError.
#include "TstError.h"
#include "TstReader.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PatternSet set;
    set.inputCount = 2;
    set.outputCount = 1;
    set.width = -1;
    try {
        readTstText(set, std::string_view(reinterpret_cast<const char*>(data), size), true);
    } catch (const TstError&) {
        return 0;
    }
    // What the rest of the tool relies on after a successful read.
    if (set.vectorCount < 0)
        __builtin_trap();
    if (set.vectors) {
        if (set.vectors->size() < static_cast<size_t>(set.vectorCount) + 1)
            __builtin_trap();
        for (int32_t row = 0; row < set.vectorCount; ++row)
            if ((*set.vectors)[static_cast<size_t>(row)].size() != static_cast<size_t>(set.width))
                __builtin_trap();
    } else if (set.vectorCount != 0) {
        __builtin_trap();
    }
    return 0;
}
