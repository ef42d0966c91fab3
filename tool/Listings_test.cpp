/*
 * Runs the listing functions in-process with the console captured, and compares their text, row
 * counts and exit status with literal expectations. Those counts and rows mirror the catalogue's
 * contents, so a change to the catalogue has to be followed here. The log threshold is global
 * state: the quiet tests raise it and the fixture puts it back to 0 afterwards.
 */
#include "Listings.h"

#include "ConsoleCapture.h"
#include "ConsoleLog.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class ListingsTest : public testing::Test {
  protected:
    void TearDown() override { verbosityThreshold = 0; }
};

// Counts newlines, so a last line without one is not counted. The circuit heading gives 3: the
// title, the column names and the blank line.
std::size_t lineCount(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST_F(ListingsTest, CircuitListingHasHeadingAndEighteenRows) {
    const CapturedConsole console = captureConsole(listCircuits);
    EXPECT_TRUE(console.out.starts_with("Available circuits:\nIndex\tName\tDescription\n\n"
                                        " 0 NO42    NOT( NAND( NOR(A,B), NOR(C,D) ) )\n"));
    EXPECT_TRUE(console.out.ends_with("17 C17     ISCAS C17 /w opens\n"));
    EXPECT_EQ(lineCount(console.out), 3u + 18u);
    EXPECT_EQ(console.err, "");
}

TEST_F(ListingsTest, QuietKeepsOnlyTheRows) {
    verbosityThreshold = 1;
    const CapturedConsole console = captureConsole(listCircuits);
    EXPECT_TRUE(console.out.starts_with(" 0 NO42 "));
    EXPECT_EQ(lineCount(console.out), 18u);
}

struct DefectCase {
    int circuit;
    int defectMask;
    std::size_t rows;
    const char* firstRow; // empty when no row is listed
};

class DefectListingTest : public ListingsTest, public testing::WithParamInterface<DefectCase> {};

// With mask 1 circuit 0 lists 16 of its 44 rows and the first is numbered 4: a cell keeps its
// number from the full list when others are filtered out.
TEST_P(DefectListingTest, ListsSelectedCellsByNumber) {
    const DefectCase& c = GetParam();
    const CapturedConsole console = captureConsole([&] { listDefects(c.circuit, c.defectMask); });
    const std::string heading = "Implemented defects:\nIndex\tName\n\n";
    ASSERT_TRUE(console.out.starts_with(heading)) << console.out;
    EXPECT_EQ(lineCount(console.out), 3u + c.rows);
    // An empty firstRow compares two empty strings, so only the row count above tests that case.
    EXPECT_EQ(console.out.substr(heading.size()).substr(0, std::string(c.firstRow).size()),
              c.firstRow);
    EXPECT_FALSE(console.exitStatus.has_value());
}

INSTANTIATE_TEST_SUITE_P(Cases, DefectListingTest,
                         testing::Values(DefectCase{0, -1, 44, " 1\tA/B\n"},
                                         DefectCase{0, 7, 44, " 1\tA/B\n"},
                                         DefectCase{0, 1, 16, " 4\tA/gnd\n"},
                                         DefectCase{12, 1, 0, ""},
                                         DefectCase{17, -1, 95, " 1\tC17#01_AxAI0\n"},
                                         DefectCase{15, 7, 85, " 1\tI1/gnd\n"}));

TEST_F(ListingsTest, CircuitPastTheCatalogueIsRefused) {
    // 18 is the first index past the last row, 17; 40 lies well beyond it.
    for (int circuit : {18, 40}) {
        const CapturedConsole console = captureConsole([&] { listDefects(circuit, -1); });
        EXPECT_EQ(console.exitStatus, -1);
        EXPECT_EQ(console.out, "");
        EXPECT_EQ(console.err, "Bad circuit index\n");
    }
}

TEST_F(ListingsTest, BadCircuitMessageHiddenUnderQuiet) {
    verbosityThreshold = 1;
    const CapturedConsole console = captureConsole([] { requireKnownCircuit(18); });
    EXPECT_EQ(console.exitStatus, -1);
    EXPECT_EQ(console.err, "");
}

TEST_F(ListingsTest, KnownCircuitPasses) {
    for (int circuit : {0, 17})
        EXPECT_FALSE(captureConsole([&] { requireKnownCircuit(circuit); }).exitStatus);
}

} // namespace
