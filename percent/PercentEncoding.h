// Percent-encoding of one word of a text file: every byte outside [A-Za-z0-9._/:+-] as %XX
// (upper-case hex), so that a path or a value with blanks, '=', '%' or line breaks stays one
// word of its line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

std::string percentEncoded(std::string_view text);

// The text back; none for a '%' without two hex digits after it (either case is read).
std::optional<std::string> percentDecoded(std::string_view text);
