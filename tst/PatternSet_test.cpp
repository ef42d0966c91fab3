/*
 * Checks mark merging, coverage and the allocation helpers, for the most part with tables of cases
 * walked in a loop. The merge and coverage results are written out as literals, so they do not
 * depend on the table under test. The failure tests call the helper inside a try block and compare
 * the text, stream and status of the TstError they catch.
 */
#include "PatternSet.h"

#include "TstError.h"

#include <gtest/gtest.h>

namespace {

TEST(MergeFaultMark, WholeTable) {
    // Rows: current X, 0, 1, &, other; columns: new X, 0, 1, &, other ('?').
    const std::string currents = "X01&?";
    const std::string nexts = "X01&?";
    // One string per current mark, one character per new mark: expected[1][2] is '&', a current
    // '0' merged with a new '1'. In the last column only a current 'X' takes the '?'.
    const char* expected[] = {
        "X01&?", "00&&0", "1&1&1", "&&&&&", "?????",
    };
    for (size_t r = 0; r < currents.size(); ++r)
        for (size_t c = 0; c < nexts.size(); ++c)
            EXPECT_EQ(mergeFaultMark(currents[r], nexts[c]), expected[r][c])
                << "current '" << currents[r] << "' new '" << nexts[c] << "'";
}

TEST(MergeFaultMark, OtherCharactersOnBothSides) {
    EXPECT_EQ(mergeFaultMark('X', '\0'), '\0');
    // Marks are case-sensitive: 'x' is no mark, so it replaces 'X' here and then, in the next
    // line, holds against '1'.
    EXPECT_EQ(mergeFaultMark('X', 'x'), 'x');
    EXPECT_EQ(mergeFaultMark('x', '1'), 'x');
    EXPECT_EQ(mergeFaultMark('\0', '&'), '\0');
}

TEST(MergeFaultMark, FoldingARowOfDetections) {
    // The defect-testing mode folds each column's marks into the summary, starting from X.
    struct Case {
        const char* column;
        char summary;
    };
    const Case cases[] = {
        {"XXXX", 'X'}, {"XX1X", '1'}, {"1X1X", '1'}, {"0XX1", '&'}, {"00X0", '0'}};
    for (const Case& c : cases) {
        // 'X' changes nothing it is merged with, so it is the neutral start. For "0XX1" the
        // summary goes to '0', stays there over both 'X' marks, and becomes '&' at the '1'.
        char summary = 'X';
        for (const char* mark = c.column; *mark; ++mark)
            summary = mergeFaultMark(summary, *mark);
        EXPECT_EQ(summary, c.summary) << c.column;
    }
}

TEST(Coverage, LinesOfExamples) {
    struct Case {
        const char* summary;
        const char* line;
        int points;
    };
    // In "0&1?" the marks give 1 + 2 + 1 + 0 = 4 points of 2 * 4 = 8, hence 50 percent; the '?'
    // adds no points but still counts as a fault in the maximum.
    const Case cases[] = {
        {"11X", "2 / 6 = 33.333333 %\n", 2}, {"&&", "4 / 4 = 100.000000 %\n", 4},
        {"XXX", "0 / 6 = 0.000000 %\n", 0},  {"1X11", "3 / 8 = 37.500000 %\n", 3},
        {"XXXX", "0 / 8 = 0.000000 %\n", 0}, {"0&1?", "4 / 8 = 50.000000 %\n", 4},
    };
    for (const Case& c : cases) {
        const std::string summary = c.summary;
        const int32_t count = static_cast<int32_t>(summary.size());
        EXPECT_EQ(coveragePoints(summary, count), c.points) << c.summary;
        EXPECT_EQ(coverageLine(summary, count), c.line) << c.summary;
    }
}

TEST(Coverage, CountsOnlyTheFirstFaultCountMarks) {
    EXPECT_EQ(coveragePoints("1&&", 1), 1);
    EXPECT_EQ(coverageLine("1&&", 1), "1 / 2 = 50.000000 %\n");
    EXPECT_EQ(coveragePoints("11", 5), 2); // never reads past the summary
}

TEST(AllocCharTable, ShapesAndFill) {
    struct Case {
        int32_t rows;
        int32_t columns;
        char fill;
        size_t rowCount;
        size_t rowLength;
    };
    // One row more than asked for is expected each time, so -1 gives an empty table, whose row
    // length is then never compared.
    const Case cases[] = {
        {0, 5, '\0', 1, 5},
        {3, 2, 'X', 4, 2},
        {4, 0, '\0', 5, 0},
        {-1, 3, '\0', 0, 3},
    };
    for (const Case& c : cases) {
        const CharTable table = AllocCharTable(c.rows, c.columns, c.fill);
        ASSERT_EQ(table.size(), c.rowCount) << c.rows << "x" << c.columns;
        for (size_t r = 0; r < table.size(); ++r)
            EXPECT_EQ(table[r], std::string(c.rowLength, c.fill));
    }
    // A NUL-filled row is empty text.
    EXPECT_EQ(rowText(AllocCharTable(0, 5, '\0')[0]), "");
}

TEST(AllocCharTable, ImpossibleSizesReportMallocFailure) {
    // -2 is the first count refused, as -1 still makes a table; INT32_MIN is the far end of the
    // range.
    for (int32_t rows : {-2, INT32_MIN}) {
        try {
            AllocCharTable(rows, 1, '\0');
            // Reached only when nothing was thrown; without it a call that returned normally would
            // pass the test.
            FAIL() << "no error for " << rows << " rows";
        } catch (const TstError& error) {
            EXPECT_EQ(error.text, "AllocCharTable: malloc failed.\n");
            EXPECT_TRUE(error.onStandardError);
            EXPECT_EQ(error.status, -1);
        }
    }
}

TEST(AllocFilled, LengthsAndFailure) {
    // Zero is a valid length, so the refusals start at -1.
    EXPECT_EQ(allocFilled(0, 'X'), "");
    EXPECT_EQ(allocFilled(4, 'X'), "XXXX");
    try {
        allocFilled(-1, 'X');
        FAIL() << "no error for a negative length";
    } catch (const TstError& error) {
        EXPECT_EQ(error.text, "Not enough memory.\n");
        EXPECT_TRUE(error.onStandardError);
        EXPECT_EQ(error.status, -1);
    }
}

} // namespace
