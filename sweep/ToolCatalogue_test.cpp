/*
 * Feeds the four parsers sample listings, headings included, so kerbittest is never run.
 */
#include "ToolCatalogue.h"

#include <gtest/gtest.h>

namespace {

// Numbers 0 and 9 are padded with a blank and 17 is not, which covers both forms of the number
// column.
TEST(ToolCatalogue, CircuitListingGivesNumbersAndNames) {
    const std::string listing = "Available circuits:\nIndex\tName\tDescription\n\n"
                                " 0 NO42    NOT( NAND( NOR(A,B), NOR(C,D) ) )\n"
                                " 9 NA2     NAND(A,B)\n"
                                "17 C17B    ISCAS C17 /w opens\n";
    const std::vector<CircuitInfo> circuits = parseCircuitListing(listing);
    ASSERT_EQ(circuits.size(), 3u);
    EXPECT_EQ(circuits[0].number, 0);
    EXPECT_EQ(circuits[0].name, "NO42");
    EXPECT_EQ(circuits[2].number, 17);
    EXPECT_EQ(circuits[2].name, "C17B");
}

// A listing with headings alone must give an empty list.
TEST(ToolCatalogue, DefectListingGivesTheCellNumbers) {
    const std::string listing =
        "Implemented defects:\nIndex\tName\n\n 2\tA/gnd\n 4\tA/vdd\n12\tQ/vdd\n";
    EXPECT_EQ(parseDefectListing(listing), (std::vector<int>{2, 4, 12}));
    EXPECT_TRUE(parseDefectListing("Implemented defects:\nIndex\tName\n\n").empty());
}

// The last text contains "Kerbit" but does not start with it, so it must count as no board.
TEST(ToolCatalogue, DeviceListingCountsTheBoardNames) {
    EXPECT_EQ(parseDeviceListing("Kerbit0\nKerbit1\nKerbit2\n"), 3);
    EXPECT_EQ(parseDeviceListing(""), 0);
    EXPECT_EQ(parseDeviceListing("No Kerbit devices found. Check cables\n"), 0);
}

// Four other counts stand on the same line; only the one before "Inps" may be returned.
TEST(ToolCatalogue, AgModelGivesTheInputCount) {
    EXPECT_EQ(parseAgModelInputs("STAT#   63 Nods,   7 Vars,   2 Grps,   5 Inps,   0 Cons,   2 "
                                 "Outs\n\nMODE#\tFUNCTIONAL\n"),
              5);
    EXPECT_FALSE(parseAgModelInputs("MODE#\tFUNCTIONAL\n"));
}

} // namespace
