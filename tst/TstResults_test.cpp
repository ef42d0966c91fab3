/*
 * Tests the reading of result files through readTstResultText, with one test of readTstResultFile
 * for a file that is not there. A text as defect testing writes it gives the expected values; most
 * of the broken ones are built from a common head of four lines, and they are compared with the
 * full error text, line number included.
 */
#include "TstResults.h"

#include "TstError.h"
#include "TstReader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// What defect testing writes for a circuit of two inputs and one output, three defects.
const char* const written = ".VECTORS 4\n\n.PATTERNS\n\n00H\n01H\n10H\n11L\n\n.TABLE\n\nX1X\nXXX\n"
                            "1XX\nXXX\n\n.FAULTS\n\n11X\n\n.COVERAGE\n\n2 / 6 = 33.333333 %\n";

TstResults read(const std::string& text) {
    return readTstResultText(primedPatternSet(2, 1), text);
}

TEST(TstResults, ReadsTheSectionsDefectTestingWrites) {
    const TstResults results = read(written);
    ASSERT_TRUE(results.set.faultTable);
    EXPECT_EQ(results.set.faultCount, 3);
    EXPECT_EQ(results.set.vectorCount, 4);
    // Four vectors give five rows, the last one three NUL characters, as wide as the marks.
    const CharTable expected = {"X1X", "XXX", "1XX", "XXX", std::string(3, '\0')};
    EXPECT_EQ(*results.set.faultTable, expected);
    EXPECT_EQ(results.set.faultSummary, "11X");
    EXPECT_EQ(results.coverage, "2 / 6 = 33.333333 %");
    // The vector 11L is stored with its output level as a digit, L as 0.
    EXPECT_EQ(rowText((*results.set.vectors)[3]), "110");
}

TEST(TstResults, AFileWithoutResultsHasNoFaults) {
    const TstResults results = read(".VECTORS 1\n.PATTERNS\n01H\n");
    EXPECT_FALSE(results.set.faultTable);
    EXPECT_FALSE(results.set.faultSummary);
    EXPECT_EQ(results.set.faultCount, 0);
}

TEST(TstResults, LineEndsAndBlanksReadAlike) {
    std::string crlf;
    // Each line end becomes CR LF and two blanks, so the lines after the first, keywords and mark
    // rows alike, start indented and end with a carriage return before the line feed.
    for (const char* c = written; *c; ++c)
        crlf += *c == '\n' ? std::string("\r\n  ") : std::string(1, *c);
    EXPECT_EQ(*read(crlf).set.faultTable, *read(written).set.faultTable);
}

struct Refusal {
    const char* name;
    std::string text;
    std::string message;
};

TEST(TstResults, RefusesBrokenResultSections) {
    const std::string head = ".VECTORS 2\n.PATTERNS\n00H\n01H\n";
    const Refusal cases[] = {
        {"no mark", head + ".TABLE\nX1\nXa\n", "\nError at line 7: Bad fault table row!\n"},
        {"short row", head + ".TABLE\nX1\nX\n", "\nError at line 7: Bad fault table row!\n"},
        {"too many rows", head + ".TABLE\nX1\nXX\nXX\n",
         "\nError at line 8: More fault table rows than vectors!\n"},
        {"too few rows", head + ".TABLE\nX1\n.FAULTS\n1X\n",
         "\nError at line 7: Missing fault table rows!\n"},
        {"too few at the end", head + ".TABLE\nX1\n",
         "\nError at line 6: Missing fault table rows!\n"},
        {"summary of another width", head + ".TABLE\nX1\nXX\n.FAULTS\n1XX\n",
         "\nError at line 9: Bad fault summary row!\n"},
        {"two summaries", head + ".FAULTS\n1X\n1X\n",
         "\nError at line 7: Second fault summary row!\n"},
        {"two coverage lines", head + ".COVERAGE\n1 / 4 = 25.000000 %\nx\n",
         "\nError at line 7: Second coverage line!\n"},
        {"section twice", head + ".FAULTS\n1X\n.FAULTS\n",
         "\nError at line 7: Section given twice!\n"},
        {"patterns after results", head + ".FAULTS\n1X\n.PATTERNS\n",
         "\nError at line 7: Unknown keyword!\n"},
        {"reader's own error", ".VECTORS 1\n.PATTERNS\n0H\n",
         "\nError at line 3: Bad input vector!\n"},
    };
    for (const Refusal& refusal : cases) {
        SCOPED_TRACE(refusal.name);
        try {
            read(refusal.text);
            ADD_FAILURE() << "accepted";
        } catch (const TstError& error) {
            EXPECT_EQ(error.text, refusal.message);
            EXPECT_EQ(error.status, 14);
        }
    }
}

TEST(TstResults, AMissingFileIsAnError) {
    try {
        readTstResultFile(primedPatternSet(2, 1), "/nonexistent/x.tst");
        ADD_FAILURE() << "accepted";
    } catch (const TstError& error) {
        // A failure to open has status -1 and names no line, unlike the content errors with 14.
        EXPECT_EQ(error.text, "Can't open file : /nonexistent/x.tst\n");
        EXPECT_EQ(error.status, -1);
    }
}

} // namespace
