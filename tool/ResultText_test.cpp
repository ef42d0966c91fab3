/*
 * Checks the helpers that turn vector text into input bytes, turn results back into text and print
 * a raw byte's state. Most tests compare return values; the setVectorTail tests change a CharTable
 * in place and read it back with rowText, which stops at the first NUL. The chip status test
 * captures the console and depends on the global verbosityThreshold, so it resets the option state
 * before and after itself.
 */
#include "ResultText.h"

#include "ConsoleCapture.h"
#include "ConsoleLog.h"
#include "Options.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct PackCase {
    const char* text;
    size_t start;
    size_t count;
    uint8_t value;
};

// Each row is text, start, count and the expected byte. With "110" from 1 the characters "10" give
// 2; "11" with count 4 gives 3, because missing characters add no zero bits on the right.
const PackCase packCases[] = {
    {"0101H", 0, 4, 0x05},                          // first character most significant
    {"1000", 0, 4, 0x08},      {"110", 1, 2, 0x02}, // from the start given
    {"11", 0, 4, 0x03},                             // stops at the end of the text
    {"111111111", 0, 9, 0xff},                      // at most 8 characters
    {"1x1", 0, 3, 0x05},                            // anything but '1' counts as 0
    {"101", 3, 2, 0x00},                            // start at the end of the text
    {"", 0, 4, 0x00},
};

TEST(PackBits, TakesUpToEightCharactersMostSignificantFirst) {
    for (const PackCase& c : packCases) {
        SCOPED_TRACE(std::string(c.text) + " from " + std::to_string(c.start));
        EXPECT_EQ(packBits(c.text, c.start, c.count), c.value);
    }
}

TEST(PackInputs, TakesTheCircuitsInputColumnsOfEveryVector) {
    PatternSet set;
    set.vectorCount = 3;
    set.inputCount = 4; // circuit 11 has two inputs: the last two of the four are used
    // The last two columns "01", "10" and "11" pack to 1, 2 and 3. The fourth row is outside
    // vectorCount and must yield no byte.
    set.vectors = CharTable{"0101", "1110", "0011", ""};
    EXPECT_EQ(packInputs(set, 11), (std::vector<uint8_t>{0x01, 0x02, 0x03}));
    set.inputCount = 2;
    // With two inputs the field starts at column 0, so the NULs and the H behind it must not
    // change the values.
    set.vectors = CharTable{std::string("10\0\0", 4), "01H", "11", ""};
    EXPECT_EQ(packInputs(set, 11), (std::vector<uint8_t>{0x02, 0x01, 0x03}));
}

TEST(BitsToText, WritesTheLowBitsInEitherOrder) {
    EXPECT_EQ(bitsToText(0x02, 2), "10");
    EXPECT_EQ(bitsToText(0x05, 5), "00101");
    EXPECT_EQ(bitsToText(0xff, 1), "1");
    EXPECT_EQ(bitsToText(0x01, 0), "");
    EXPECT_EQ(bitsToTextLsbFirst(0x02, 2), "01");
    EXPECT_EQ(bitsToTextLsbFirst(0x06, 4), "0110");
    EXPECT_EQ(bitsToTextLsbFirst(0xff, 9), "11111111"); // at most 8
}

TEST(VectorField, CutsTheInputColumnsOutOfTheText) {
    EXPECT_EQ(vectorField("0101H", 0, 4), "0101");
    EXPECT_EQ(vectorField("110101", 2, 4), "0101");
    EXPECT_EQ(vectorField("01", 0, 4), "01"); // shorter than the field
    EXPECT_EQ(vectorField("01", 3, 2), "01"); // shorter than the start: from 0
}

TEST(SetVectorTail, ReplacesTheTextFromAPositionAndEndsItThere) {
    CharTable table{"0101H", "0101ab"};
    setVectorTail(table, 0, 4, "1");
    EXPECT_EQ(rowText(table[0]), "01011");
    setVectorTail(table, 1, 4, "0");
    EXPECT_EQ(rowText(table[1]), "01010");
    CharTable narrow{"01", "11"}; // a table too narrow for the outputs grows
    setVectorTail(narrow, 0, 2, "10");
    EXPECT_EQ(rowText(narrow[0]), "0110");
    EXPECT_EQ(rowText(narrow[1]), "11");
    EXPECT_GE(narrow.columns(), 4u);
}

TEST(RowText, EndsAtTheFirstNul) {
    EXPECT_EQ(rowText(std::string("01\0H", 4)), "01");
    EXPECT_EQ(rowText("0110"), "0110");
    EXPECT_EQ(rowText(std::string(3, '\0')), "");
}

TEST(PrintChipStatus, ShowsThreeBitsWhateverTheOutputCount) {
    resetOptionState();
    // 0x05 is binary 101: the pass bit and out1 are set and out0 is clear. 0x02 sets out0 alone.
    const CapturedConsole console = captureConsole([] {
        printChipStatus(0x05);
        printChipStatus(0x02);
    });
    EXPECT_EQ(console.out, "\t| BICM output : pass,  CUT out0 : fail,  CUT out1 pass"
                           "\t| BICM output : fail,  CUT out0 : pass,  CUT out1 fail");
    // The status is printed at level 0, so a threshold of 1 silences it.
    verbosityThreshold = 1;
    EXPECT_EQ(captureConsole([] { printChipStatus(0x07); }).out, "");
    resetOptionState();
}

TEST(CellLabel, NamesTheReferenceCell) {
    EXPECT_STREQ(cellLabel(0, 0), "reference");
    EXPECT_STREQ(cellLabel(0, 1), "A/B");
    EXPECT_STREQ(cellLabel(12, 13), "NA2_13");
}

} // namespace
