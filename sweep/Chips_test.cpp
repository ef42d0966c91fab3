/*
 * Pins how chips are named, stored and matched to boards, with literal texts and indices. The
 * chips file and the label file are parsed from strings, and the boards are made up by a helper.
 * In the matching test the chips of one new campaign serve as the recorded chips of most later
 * calls, so changing its boards or labels shifts the indices and messages expected further down.
 */
#include "Chips.h"

#include <gtest/gtest.h>

namespace {

TEST(Chips, NamesThatCanNameAFolderOfTheCampaign) {
    // reports and vectors are well formed but refused, as the campaign folder uses them; 65
    // letters are one over the limit.
    const struct {
        std::string name;
        bool usable;
    } cases[] = {{"kerbit3", true},  {"lot4-07_a.b", true},
                 {"", false},        {".hidden", false},
                 {"a/b", false},     {"..", false},
                 {"reports", false}, {"vectors", false},
                 {"a b", false},     {std::string(65, 'x'), false}};
    for (const auto& c : cases) {
        EXPECT_EQ(chipNameProblem(c.name).empty(), c.usable) << c.name;
    }
    EXPECT_EQ(defaultChipName("/dev/kerbit3"), "kerbit3");
    // Only the part after the last backslash counts, and each '#' and '&' in it becomes '_'.
    EXPECT_EQ(defaultChipName("\\\\?\\usb#vid_1234&pid_5678#7&1"), "usb_vid_1234_pid_5678_7_1");
}

TEST(Chips, TheChipsFileReadsBackWithPathsEncoded) {
    const std::vector<Chip> chips{
        {"kerbit0", "/dev/kerbit0", "model=netlist variation=0.1 seed=3 chip=0"},
        {"lot4-07", "/dev/my board", ""}};
    const std::string text = chipsText(chips);
    // A blank separates the words of a line, so the one inside a path has to become %20.
    EXPECT_EQ(text,
              "# kerbitsweep chips 1\nkerbit0 /dev/kerbit0 model=netlist variation=0.1 seed=3 "
              "chip=0\nlot4-07 /dev/my%20board\n");
    std::string error;
    const auto back = parseChips(text, error);
    ASSERT_TRUE(back) << error;
    ASSERT_EQ(back->size(), 2u);
    EXPECT_EQ((*back)[0].identity, chips[0].identity);
    EXPECT_EQ((*back)[1].path, "/dev/my board");
    EXPECT_FALSE(parseChips("kerbit0 /dev/kerbit0\n", error));
    EXPECT_FALSE(parseChips("# kerbitsweep chips 1\nkerbit0 /dev/a\nkerbit0 /dev/b\n", error));
    EXPECT_EQ(error, "line 3 repeats a chip name or path");
    EXPECT_FALSE(parseChips("# kerbitsweep chips 1\nkerbit0 /dev/%zz\n", error));
}

TEST(Chips, LabelsFromTheUser) {
    std::string error;
    const auto labels =
        parseChipLabels("# lot 4\n\n/dev/kerbit1 lot4-07\n/dev/kerbit0  lot4-03 \n", error);
    // Neither the double blank nor the one at the line's end gets into a path or name.
    ASSERT_TRUE(labels) << error;
    ASSERT_EQ(labels->size(), 2u);
    EXPECT_EQ((*labels)[1].path, "/dev/kerbit0");
    EXPECT_EQ((*labels)[1].name, "lot4-03");
    EXPECT_FALSE(parseChipLabels("/dev/kerbit1\n", error));
    EXPECT_EQ(error, "line 1: expected \"PATH NAME\"");
}

// The same node with another seed gives an unchanged path with a changed identity: a chip
// exchanged behind its board's path.
std::vector<PresentBoard> boards(std::initializer_list<int> nodes, const char* seed = "3") {
    std::vector<PresentBoard> present;
    for (int node : nodes) {
        present.push_back({"/dev/kerbit" + std::to_string(node),
                           "seed=" + std::string(seed) + " chip=" + std::to_string(node)});
    }
    return present;
}

TEST(Chips, MatchingBoardsToTheCampaignsChips) {
    const ChipMatch fresh =
        matchChips({}, boards({0, 2}), {{"/dev/kerbit2", "lot4-07"}}, false, false);
    ASSERT_EQ(fresh.error, "");
    ASSERT_EQ(fresh.chips.size(), 2u);
    EXPECT_EQ(fresh.chips[1].name, "lot4-07");
    EXPECT_EQ(fresh.chipOfBoard, (std::vector<int>{0, 1}));
    EXPECT_EQ(fresh.addedChips, (std::vector<int>{0, 1}));

    // A resume: kerbit2 is absent, kerbit5 is new and left alone.
    const ChipMatch resumed = matchChips(fresh.chips, boards({5, 0}), {}, false, false);
    ASSERT_EQ(resumed.error, "");
    // Follows the order of the boards given: kerbit5 comes first and has no chip, kerbit0 has chip
    // 0. Below, the 1 in absentChips indexes the chips (lot4-07), while the 0 in unlistedBoards
    // indexes the boards (kerbit5).
    EXPECT_EQ(resumed.chipOfBoard, (std::vector<int>{-1, 0}));
    EXPECT_EQ(resumed.absentChips, (std::vector<int>{1}));
    EXPECT_EQ(resumed.unlistedBoards, (std::vector<int>{0}));
    EXPECT_TRUE(resumed.addedChips.empty());

    // The added chip goes behind the two recorded ones, at index 2, so the recorded indices stay
    // as they were.
    const ChipMatch added = matchChips(fresh.chips, boards({5, 0}), {}, true, false);
    EXPECT_EQ(added.chipOfBoard, (std::vector<int>{2, 0}));
    EXPECT_EQ(added.chips[2].name, "kerbit5");

    // Another chip at a recorded path (another seed) is no resume of that chip.
    const ChipMatch other = matchChips(fresh.chips, boards({0}, "4"), {}, false, false);
    EXPECT_EQ(other.error, "the board at /dev/kerbit0 carries another chip than kerbit0 did "
                           "(seed=4 chip=0, was seed=3 chip=0)");
    // Pool mode accepts the changed identity that was refused above.
    EXPECT_EQ(matchChips(fresh.chips, boards({0}, "4"), {}, false, true).error, "");

    EXPECT_EQ(matchChips(fresh.chips, boards({2}), {{"/dev/kerbit2", "other"}}, false, false).error,
              "the campaign's chip at /dev/kerbit2 is lot4-07, not other as --chips says");
    // Here a label clashes with the default name of the other board.
    EXPECT_EQ(matchChips({}, boards({0, 1}), {{"/dev/kerbit1", "kerbit0"}}, false, false).error,
              "two chips would be named kerbit0 (/dev/kerbit0 and /dev/kerbit1); name them with "
              "--chips FILE");
}

} // namespace
