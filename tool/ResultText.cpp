/*
 * Translates between vectors written as '0' and '1' characters and the same bits packed into a
 * byte, and formats results for the report. Packing puts the first character in the highest bit
 * used, so bitsToText reverses it when given the same count. Circuit and cell numbers index the
 * catalogue unchecked and must be valid on entry.
 */
#include "ResultText.h"

#include <algorithm>
#include <cstdio>

#include "Catalogue.h"
#include "ConsoleLog.h"
#include "VectorFit.h"

uint8_t packBits(std::string_view text, size_t start, size_t count) {
    if (start >= text.size())
        return 0;
    // At most 8 characters are packed, fewer at the end of the text: "1011" from 1 for 3 gives
    // binary 011, which is 3.
    const size_t end = std::min({start + count, start + 8, text.size()});
    unsigned value = 0;
    for (size_t i = start; i < end; ++i)
        value = (value << 1) | (text[i] == '1' ? 1u : 0u);
    return static_cast<uint8_t>(value);
}

std::vector<uint8_t> packInputs(const PatternSet& set, int circuit) {
    const int inputs = circuitTable[circuit].inputCount;
    const size_t start = circuitInputStart(set, circuit);
    std::vector<uint8_t> bytes(static_cast<size_t>(std::max(set.vectorCount, 0)), 0);
    for (size_t k = 0; k < bytes.size(); ++k)
        bytes[k] = packBits(rowText(set.vectors->at(k)), start, static_cast<size_t>(inputs));
    return bytes;
}

// Highest bit first: value 1 with n = 3 gives "001", where the function below gives "100".
std::string bitsToText(unsigned value, int n) {
    std::string text;
    for (int bit = n - 1; bit >= 0; --bit)
        text += (value >> bit) & 1u ? '1' : '0';
    return text;
}

std::string bitsToTextLsbFirst(unsigned value, int n) {
    std::string text;
    for (int bit = 0; bit < std::min(n, 8); ++bit)
        text += (value >> bit) & 1u ? '1' : '0';
    return text;
}

std::string vectorField(std::string_view text, size_t start, size_t length) {
    // A start past the end falls back to the first column, since substr would throw.
    if (text.size() < start)
        start = 0;
    return std::string(text.substr(start, length));
}

void setVectorTail(CharTable& table, size_t row, size_t position, std::string_view text) {
    const size_t end = position + text.size();
    // Widening comes first so that the row taken next has room for the text.
    table.widen(end);
    const CharRow cells = table[row];
    std::copy(text.begin(), text.end(), cells.begin() + position);
    if (end < cells.size())
        cells[end] = '\0';
}

void printChipStatus(uint8_t raw) {
    static const char* const labels[] = {"BICM output : ", " CUT out0 : ", " CUT out1 "};
    logPrint(stdout, 0, "\t| ");
    for (int bit = 0; bit < 3; ++bit)
        logPrint(stdout, 0, "%s%s%s", bit == 0 ? "" : ", ", labels[bit],
                 (raw >> bit) & 1u ? "pass" : "fail");
}

const char* cellLabel(int circuit, int cell) {
    const char* name = circuitTable[circuit].cells[cell].name;
    // The fault-free cell has no defect name of its own.
    return name != nullptr ? name : "reference";
}
