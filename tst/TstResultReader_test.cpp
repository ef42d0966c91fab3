/*
 * Tests reading the result sections into a PatternSet that is primed first and then filled in
 * place. The good cases check the table, the summary and the fault count, and write the set out
 * again to compare bytes. The bad cases come from one table, whose texts follow the same four
 * lines of vectors, so that the expected line numbers can be counted by hand.
 */
#include "TstReader.h"

#include "TstError.h"
#include "TstTestFiles.h"
#include "TstWriter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// What defect testing of a two-input, one-output circuit with three tested cells writes.
const char* const resultFile = ".VECTORS 2\n"
                               "\n.PATTERNS\n\n00H\n11L\n"
                               "\n.TABLE\n\nX1X\n11X\n"
                               "\n.FAULTS\n\n11X\n"
                               "\n.COVERAGE\n\n2 / 6 = 33.333333 %\n";

// Primes the set for two inputs and one output, which is what the three-character vectors of these
// tests need. A TstError passes through to the caller.
PatternSet readResults(const std::string& text) {
    PatternSet set = primedPatternSet(2, 1);
    readTstResultText(set, text, true);
    return set;
}

TEST(TstResultReader, ReadsTableSummaryAndCoverage) {
    const PatternSet set = readResults(resultFile);
    EXPECT_EQ(set.faultCount, 3);
    ASSERT_TRUE(set.faultTable);
    ASSERT_EQ(set.faultTable->size(), 3u);
    EXPECT_EQ((*set.faultTable)[0], "X1X");
    EXPECT_EQ((*set.faultTable)[1], "11X");
    // Two vectors give three rows: the table ends with an extra row that reads as empty text.
    EXPECT_EQ(rowText((*set.faultTable)[2]), "");
    EXPECT_EQ(set.faultSummary, "11X");
}

TEST(TstResultReader, WritesBackByteForByte) {
    const TstTestFolder folder;
    // A file as the tool writes it on this platform, read and written again.
    const std::string original = textMode(resultFile);
    PatternSet set = primedPatternSet(2, 1);
    readTstResultFile(set, folder.write("result.tst", original), true);
    // Written under a second name, so the comparison cannot find the input file still lying there.
    const std::string path = folder.file("again.tst");
    ASSERT_EQ(writeTstFile(set, path), 0);
    EXPECT_EQ(readWholeFile(path), original);
}

TEST(TstResultReader, FilesWithoutResultsOrWithSummaryOnly) {
    const PatternSet plain = readResults(".VECTORS 1\n.PATTERNS\n01H\n");
    EXPECT_FALSE(plain.faultTable);
    EXPECT_FALSE(plain.faultSummary);
    EXPECT_EQ(plain.faultCount, 0);

    // With no table, the fault count comes from the length of the summary: "1&" has two marks, so
    // it is 2.
    const PatternSet summary = readResults(".VECTORS 1\n.PATTERNS\n01H\n.FAULTS\n1&\n");
    EXPECT_FALSE(summary.faultTable);
    EXPECT_EQ(summary.faultSummary, "1&");
    EXPECT_EQ(summary.faultCount, 2);
}

struct ResultErrorCase {
    const char* name;
    const char* results; // what follows two vectors 00H and 11L
    const char* message;
    int line; // the vectors take lines 1 to 4
};

const ResultErrorCase resultErrors[] = {
    {"no fault mark", ".TABLE\nX1\n1a\n", "Bad fault mark", 7},
    {"rows of two lengths", ".TABLE\nX1\n1\n", "Fault marks of another length", 7},
    {"more rows than vectors", ".TABLE\nX1\n11\nXX\n", "More fault table rows than vectors", 8},
    {"fewer rows than vectors", ".TABLE\nX1\n.FAULTS\n11\n", "Fewer fault table rows than vectors",
     7},
    {"summary of another length", ".TABLE\nX1\n11\n.FAULTS\n111\n", "Fault marks of another length",
     9},
    {"two summary rows", ".FAULTS\n11\n11\n", "Second fault summary row", 7},
    {"no summary row", ".FAULTS\n.COVERAGE\n0 / 0 = 0.000000 %\n", "Missing fault summary row", 6},
    {"wrong coverage", ".FAULTS\n1X\n.COVERAGE\n2 / 4 = 50.000000 %\n",
     "Coverage line does not match the fault summary", 9},
    {"coverage without summary", ".COVERAGE\n0 / 0 = 0.000000 %\n", "Missing coverage line", 7},
    {"sections out of order", ".FAULTS\n11\n.TABLE\n", "Unexpected keyword after the vectors", 7},
    {"vectors after the results", ".FAULTS\n11\n.PATTERNS\n",
     "Unexpected keyword after the vectors", 7},
};

TEST(TstResultReader, ContentErrorsCarryTheirLine) {
    for (const ResultErrorCase& c : resultErrors) {
        SCOPED_TRACE(c.name);
        const std::string text = std::string(".VECTORS 2\n.PATTERNS\n00H\n11L\n") + c.results;
        try {
            readResults(text);
            ADD_FAILURE() << "read succeeded";
        } catch (const TstError& error) {
            EXPECT_EQ(error.status, 14);
            EXPECT_EQ(error.line, c.line);
            EXPECT_EQ(error.text,
                      "\nError at line " + std::to_string(c.line) + ": " + c.message + "!\n");
        }
    }
}

} // namespace
