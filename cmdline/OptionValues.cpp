/*
 * Turns option text into checked values. Text that is refused gives an empty optional, so the
 * caller words the error.
 */
#include "OptionValues.h"

#include <algorithm>

std::optional<long long> wholeNumber(std::string_view text, long long min, long long max) {
    // Eighteen digits cannot overflow; a longer text is out of every range we take.
    if (text.empty() || text.size() > 18 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    long long value = 0;
    for (char c : text) {
        // Leading zeros use up characters but add nothing: "007" goes 0, 0, 7.
        value = value * 10 + (c - '0');
    }
    if (value < min || value > max) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::pair<std::string, std::string>> nameAndValue(std::string_view text) {
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos || equals == 0) {
        return std::nullopt;
    }
    // When '=' is the last character, equals + 1 is the size, which substr accepts and answers
    // with an empty value.
    return std::pair{std::string(text.substr(0, equals)), std::string(text.substr(equals + 1))};
}
