/*
 * Turns bytes into a one-word form and back. Encoding copies the kept characters and writes the
 * rest as three-character escapes; decoding copies everything but escapes, so it also accepts raw
 * characters that the encoder would have escaped. '%' is itself escaped, which keeps the two
 * directions exact inverses.
 */
#include "PercentEncoding.h"

#include <cstdio>

namespace {

bool keptAsIs(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '/' || c == ':' || c == '+' || c == '-';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

} // namespace

std::string percentEncoded(std::string_view text) {
    std::string encoded;
    for (const char c : text) {
        if (keptAsIs(static_cast<unsigned char>(c))) {
            encoded += c;
        } else {
            char escape[4];
            // Without the cast a negative char would widen to a negative int and print as FFFFFFFF
            // instead of FF.
            std::snprintf(escape, sizeof escape, "%%%02X", static_cast<unsigned char>(c));
            encoded += escape;
        }
    }
    return encoded;
}

std::optional<std::string> percentDecoded(std::string_view text) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded += text[i];
            continue;
        }
        // Both digits must exist: in "a%2" i is 1 and the size 3, so 3 >= 3 rejects it.
        if (i + 2 >= text.size()) {
            return std::nullopt;
        }
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        // "%2f" gives 2 * 16 + 15 = 47, which is '/'.
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return decoded;
}
