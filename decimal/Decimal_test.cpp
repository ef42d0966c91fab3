/*
 * Checks parseDecimal through tables of text, rules and expected value, run for int32_t, uint32_t
 * and uint64_t. Three shared rule sets cover strict digits, everything allowed but saturation, and
 * everything allowed. The cases gather around the ends of each type's range, where a wrong
 * overflow test would show.
 */
#include "Decimal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr DecimalRules digitsOnly{};
// Differs from likeStrtoul only in saturate, so a pair of cases with the same text shows that rule
// alone.
constexpr DecimalRules loose{.leadingBlanks = true, .sign = true, .trailingText = true};
constexpr DecimalRules likeStrtoul{
    .leadingBlanks = true, .sign = true, .trailingText = true, .saturate = true};

template <typename T> struct Case {
    const char* text;
    DecimalRules rules;
    std::optional<T> value;
};

template <typename T> void check(const std::vector<Case<T>>& cases) {
    for (const Case<T>& c : cases) {
        // Names the text in a failure message, since the cases share one assertion line.
        SCOPED_TRACE(std::string("'") + c.text + "'");
        EXPECT_EQ(parseDecimal<T>(c.text, c.rules), c.value);
    }
}

TEST(Decimal, EachRuleAdmitsOnlyWhatItNames) {
    // A sign must directly precede the digits, so "--5" and "- 5" fail even under loose rules.
    // "0x10" reads as 0 because the digits stop at the x, which is then trailing text.
    check<int32_t>({
        {"0", digitsOnly, 0},
        {"0042", digitsOnly, 42},
        {"", digitsOnly, std::nullopt},
        {"", loose, std::nullopt},
        {" 5", digitsOnly, std::nullopt},
        {" \t\n\v\f\r5", loose, 5},
        {"\xa0"
         "5",
         loose, std::nullopt}, // a high byte is no blank
        {"+5", digitsOnly, std::nullopt},
        {"+5", loose, 5},
        {"-5", loose, -5},
        {"-0", loose, 0},
        {"--5", loose, std::nullopt},
        {"- 5", loose, std::nullopt},
        {"-", loose, std::nullopt},
        {"5 ", digitsOnly, std::nullopt},
        {"5x", digitsOnly, std::nullopt},
        {"5x", loose, 5},
        {"5 6", loose, 5},
        {"x5", loose, std::nullopt},
        {"0x10", loose, 0}, // decimal only
    });
}

TEST(Decimal, SignedRangeIsTheTypesOwn) {
    // The low end reaches one further than the high end: 2147483648 is refused, but the same
    // digits after '-' are accepted.
    check<int32_t>({
        {"2147483647", loose, 2147483647},
        {"2147483648", loose, std::nullopt},
        {"-2147483648", loose, INT32_MIN},
        {"-2147483649", loose, std::nullopt},
        {"99999999999999999999999", loose, std::nullopt},
        {"2147483648", likeStrtoul, INT32_MAX},
        {"-2147483649", likeStrtoul, INT32_MIN},
        // A long number is judged whole: the rules on trailing text still hold.
        {"99999999999x", {.saturate = true}, std::nullopt},
    });
}

TEST(Decimal, UnsignedNegatesModuloItsWidthAndSaturatesToAllOnes) {
    // The range is judged before the sign is applied. "-5" gives 2^32 - 5 = 4294967291, while the
    // digits of "-4294967296" are already too large, so it saturates instead of becoming 0.
    // Leading zeros leave the magnitude at 0 and so never count as overflow.
    check<uint32_t>({
        {"4294967295", likeStrtoul, 4294967295u},
        {"4294967296", likeStrtoul, 4294967295u},
        {"-1", likeStrtoul, 4294967295u},
        {"-5", likeStrtoul, 4294967291u},
        {"-4294967295", likeStrtoul, 1u},
        {"-4294967296", likeStrtoul, 4294967295u},
        {"4294967296", loose, std::nullopt},
        {"00000000000000000000004294967295", digitsOnly, 4294967295u},
    });
    // There is no wider type to fall back on here, so overflow must be caught before the
    // multiplication. The third text is the maximum with a 0 appended, where a wrapped product
    // would still look like a large valid number.
    check<uint64_t>({
        {"18446744073709551615", digitsOnly, UINT64_MAX},
        {"18446744073709551616", digitsOnly, std::nullopt},
        {"184467440737095516150", digitsOnly, std::nullopt},
        {"18446744073709551616", likeStrtoul, UINT64_MAX},
    });
}

} // namespace
