// The run settings that option handling fills once and everything else only reads.
#pragma once

#include <array>
#include <optional>
#include <string>

// The option table's slots, in table order.
enum OptionSlot {
    optAllDefects,
    optSafDefects,
    optSingleDefect,
    optCircuit,
    optVerify,
    optScreen,
    optList,
    optQuiet,
    optAgm,
    optTst,
    optDevice,
    optTable,
    optDevlist,
    optBicm,
    optionCount
};

struct RunSettings {
    int circuitNumber = -1;
    int singleDefect = -1;
    int defectMask = -1;
    // The parameter text of an option that takes one, "ON" for the others; empty when not given.
    std::array<std::optional<std::string>, optionCount> optionValues;

    bool given(OptionSlot slot) const { return optionValues[slot].has_value(); }
};
