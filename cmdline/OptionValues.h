// Readers for the values options take, shared so that each program refuses the same texts.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

// A decimal number of digits only (no sign, no blank, no base prefix) within [min, max].
std::optional<long long> wholeNumber(std::string_view text, long long min, long long max);

// NAME=VALUE split at the first '='; none when there is no '=' or the name is empty.
std::optional<std::pair<std::string, std::string>> nameAndValue(std::string_view text);
