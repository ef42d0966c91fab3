/*
 * Pins down which texts the two option readers accept and which they refuse. Number cases run
 * through one table; name and value pairs are checked one by one.
 */
#include "OptionValues.h"

#include <gtest/gtest.h>

namespace {

TEST(OptionValues, WholeNumbersAreDigitsWithinTheirRange) {
    struct Case {
        const char* text;
        long long min, max;
        // The marker cannot clash with a real result, because the reader takes no sign and so
        // never yields a negative.
        long long expected; // -1: refused
    };
    const Case cases[] = {
        {"0", 0, 17, 0},
        {"17", 0, 17, 17},
        {"18", 0, 17, -1},
        {"007", 0, 17, 7},
        {"", 0, 17, -1},
        {"-1", -5, 17, -1},
        {"+3", 0, 17, -1},
        {" 3", 0, 17, -1},
        {"3x", 0, 17, -1},
        {"0x1", 0, 99, -1},
        {"0", 1, 9, -1},
        {"99999999999999999999", 0, 9, -1},
        {"999999999999999999", 0, 999999999999999999LL, 999999999999999999LL},
    };
    for (const Case& c : cases) {
        const std::optional<long long> value = wholeNumber(c.text, c.min, c.max);
        EXPECT_EQ(value ? *value : -1, c.expected) << "'" << c.text << "'";
    }
}

TEST(OptionValues, NameAndValueSplitAtTheFirstEquals) {
    // Only the first '=' splits, so a value may hold more of them; an empty value passes, an empty
    // name does not.
    EXPECT_EQ(nameAndValue("vdd=3.3"), (std::pair<std::string, std::string>{"vdd", "3.3"}));
    EXPECT_EQ(nameAndValue("a=b=c"), (std::pair<std::string, std::string>{"a", "b=c"}));
    EXPECT_EQ(nameAndValue("a="), (std::pair<std::string, std::string>{"a", ""}));
    EXPECT_FALSE(nameAndValue("vdd"));
    EXPECT_FALSE(nameAndValue("=3"));
}

} // namespace
