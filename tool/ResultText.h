// The pieces of text and bytes the run modes make from vectors and results.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "PatternSet.h"

// Up to `count` (at most 8) characters of `text` from `start` as bits, the first the most
// significant; '1' is 1, anything else 0. 0 when `start` is at or past the end of the text.
uint8_t packBits(std::string_view text, size_t start, size_t count);

// One input byte per vector from the circuit's input columns of each vector.
std::vector<uint8_t> packInputs(const PatternSet& set, int circuit);

// The n low bits of `value`, bit n-1 first.
std::string bitsToText(unsigned value, int n);

// The n low bits of `value` (n at most 8), bit 0 first.
std::string bitsToTextLsbFirst(unsigned value, int n);

// `length` characters of `text` from `start` (from 0 when the text is shorter than `start`).
std::string vectorField(std::string_view text, size_t start, size_t length);

// Replaces the text of vector `row` from `position` on by `text`; the row's text then ends
// there. A table too narrow for it is widened.
void setVectorTail(CharTable& table, size_t row, size_t position, std::string_view text);

// "\t| " and the pass/fail state of the BICM bit and of the first two outputs of a raw byte.
void printChipStatus(uint8_t raw);

// The bracketed name of a cell in a mode's first line.
const char* cellLabel(int circuit, int cell);
