/*
 * Reads a decimal number in one pass from left to right: optional blanks, an optional sign, then
 * digits. The digits are gathered in the unsigned type of the same width against a limit that
 * depends on the sign, and the sign is applied last. Only the three types instantiated at the end
 * can be linked against.
 */
#include "Decimal.h"

#include <limits>
#include <type_traits>

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

template <std::integral T>
std::optional<T> parseDecimal(std::string_view text, DecimalRules rules) {
    using Magnitude = std::make_unsigned_t<T>;
    std::size_t at = 0;
    if (rules.leadingBlanks)
        while (at < text.size() && isBlank(text[at]))
            ++at;
    bool negative = false;
    if (rules.sign && at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';

    // A signed type holds one more below zero than above it.
    const Magnitude largest = std::numeric_limits<T>::max();
    const Magnitude limit = std::is_signed_v<T> && negative ? Magnitude(largest + 1u) : largest;
    Magnitude magnitude = 0;
    bool outOfRange = false;
    const std::size_t firstDigit = at;
    for (; at < text.size() && isDigit(text[at]); ++at) {
        const auto digit = static_cast<Magnitude>(text[at] - '0');
        // Tests before multiplying, so nothing wraps. For int32_t and a last digit 8, (2147483647
        // - 8) / 10 is 214748363, so 214748364 is refused; with 7 the bound is 214748364 and it
        // passes. After a failure the loop still consumes digits, so that the check on trailing
        // text sees where the number ends.
        if (outOfRange || magnitude > (limit - digit) / 10)
            outOfRange = true;
        else
            magnitude = static_cast<Magnitude>(magnitude * 10 + digit);
    }
    // firstDigit lies after the sign, so a lone "-" holds no digits and is refused.
    if (at == firstDigit || (!rules.trailingText && at != text.size()))
        return std::nullopt;
    if (outOfRange) {
        if (!rules.saturate)
            return std::nullopt;
        return std::is_signed_v<T> && negative ? std::numeric_limits<T>::min()
                                               : std::numeric_limits<T>::max();
    }
    if (!negative)
        return static_cast<T>(magnitude);
    // Negation in the unsigned type is exact modulo 2^N; for a signed type it is the two's
    // complement value, the range's low end included.
    return static_cast<T>(Magnitude(0u - magnitude));
}

template std::optional<int32_t> parseDecimal<int32_t>(std::string_view, DecimalRules);
template std::optional<uint32_t> parseDecimal<uint32_t>(std::string_view, DecimalRules);
template std::optional<uint64_t> parseDecimal<uint64_t>(std::string_view, DecimalRules);
