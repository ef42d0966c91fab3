/*
 * Checks the table's layout, widening, growth, bounds and equality. The tests compare both raw
 * cells, padding included, and the text of each row up to its first NUL, since the two can differ.
 */
#include "CharTable.h"
#include "PatternSet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> texts(const CharTable& table) {
    std::vector<std::string> result;
    for (size_t r = 0; r < table.size(); ++r)
        result.emplace_back(rowText(table[r]));
    return result;
}

TEST(CharTable, HoldsEveryRowInOneBlockOfTheTablesWidth) {
    const CharTable table{"0101", "11", ""};
    EXPECT_EQ(table.size(), 3u);
    EXPECT_EQ(table.columns(), 4u);
    // Rows "0101", "11" and "", each four wide.
    const std::string cells("010111\0\0\0\0\0\0", 12);
    // Three rows of four make 12 cells; the explicit length keeps the NULs in the expected string.
    EXPECT_EQ(std::string(table.cells().data(), table.cells().size()), cells);
    EXPECT_EQ(texts(table), (std::vector<std::string>{"0101", "11", ""}));
}

TEST(CharTable, WideningKeepsEveryRowsCharacters) {
    CharTable table{"01", "1"};
    table.widen(5);
    EXPECT_EQ(table.columns(), 5u);
    EXPECT_EQ(texts(table), (std::vector<std::string>{"01", "1"}));
    table[1][3] = 'H'; // behind the NUL: not part of the text
    EXPECT_EQ(rowText(table[1]), "1");
    table.widen(3); // never narrows
    EXPECT_EQ(table.columns(), 5u);
}

TEST(CharTable, AddsRowsAndWidensForALongerOne) {
    // No rows yet, but two columns: "01" fits, and the three X's then widen the table to 3.
    CharTable table(0, 2, '\0');
    table.push_back("01");
    table.emplace_back(3, 'X');
    table.resize(4);
    EXPECT_EQ(table.columns(), 3u);
    EXPECT_EQ(texts(table), (std::vector<std::string>{"01", "XXX", "", ""}));
    // Shrinking drops the last rows and leaves the width alone.
    table.resize(1);
    EXPECT_EQ(texts(table), (std::vector<std::string>{"01"}));
}

TEST(CharTable, ARowTakesTextThatFitsAndRefusesTextThatDoesNot) {
    CharTable table(2, std::string_view("abcd"));
    table[0] = "xy";
    EXPECT_EQ(std::string(std::string_view(table[0])), std::string("xy\0\0", 4));
    EXPECT_EQ(rowText(table[1]), "abcd");
    EXPECT_THROW(table[1] = "abcde", std::length_error);
    // The length is checked before anything is copied, so a refused text leaves the row whole.
    EXPECT_EQ(rowText(table[1]), "abcd");
    EXPECT_THROW(table.at(2), std::out_of_range);
    EXPECT_THROW(table[0].at(4), std::out_of_range);
}

TEST(CharTable, TablesAreEqualWhenTheirCellsAre) {
    // The shorter "1" is padded to "1" and a NUL, the same cells as the explicit two-character
    // text.
    EXPECT_EQ((CharTable{"01", "1"}), (CharTable{"01", std::string("1\0", 2)}));
    EXPECT_NE((CharTable{"01", "1"}), (CharTable{"01", "0"}));
    // An extra empty row still counts, because the row numbers are compared too.
    EXPECT_NE((CharTable{"01"}), (CharTable{"01", ""}));
}

} // namespace
