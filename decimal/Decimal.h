// The one reader of decimal numbers in text: the command lines of kerbittest and kerbitsim
// and the counts of TST files. Each caller states its rules, so none hides in the code.
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string_view>

struct DecimalRules {
    // White space (space, \t, \n, \v, \f, \r) before the number is skipped; otherwise it makes
    // the text no number.
    bool leadingBlanks = false;
    // One '+' or '-' may come before the digits. For an unsigned type '-' negates modulo 2^N,
    // as strtoul does, so "-1" reads as all ones.
    bool sign = false;
    // Text after the digits is ignored; otherwise it makes the text no number.
    bool trailingText = false;
    // A value outside the type's range reads as the nearest end of the range (all ones for an
    // unsigned type, whatever the sign), as strtoul does; otherwise it is no number.
    bool saturate = false;
};

// The number at the start of `text` under `rules`, in the range of T (its width and
// signedness); empty when the text holds no number by those rules. At least one digit is
// always needed. Instantiated for int32_t, uint32_t and uint64_t.
template <std::integral T> std::optional<T> parseDecimal(std::string_view text, DecimalRules rules);
