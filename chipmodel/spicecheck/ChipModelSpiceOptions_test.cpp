/*
 * Pins down how command-line words become chip model options, from the text of one input vector up
 * to whole command lines. Most tests go through one helper that runs both stages, parseCommandLine
 * and then readChipModelSpiceOptions, and turns a refusal into an empty result with its message.
 * The tests then check either the values read or the reason given.
 */
#include "ChipModelSpiceOptions.h"

#include <gtest/gtest.h>

namespace {

// Both stages run inside the try, so a UsageError from either looks the same to a test; any other
// exception escapes and fails it. `error` is written only on refusal.
std::optional<ChipModelSpiceOptions> parse(const std::vector<std::string>& words,
                                           std::string* error = nullptr) {
    try {
        return readChipModelSpiceOptions(parseCommandLine(chipModelSpiceProgram("test"), words));
    } catch (const UsageError& usage) {
        if (error != nullptr) {
            *error = usage.what();
        }
        return std::nullopt;
    }
}

TEST(ChipModelSpiceOptions, VectorTextIsReadFirstInputMostSignificant) {
    struct Case {
        const char* text;
        int inputs;
        int byte; // -1: refused
    };
    // The first digit lands in the highest bit, so "01" gives 1, not 2. Refused are a wrong
    // length, a digit other than 0 or 1, and empty text.
    const Case cases[] = {
        {"1011", 4, 0b1011}, {"0000", 4, 0},   {"10000", 5, 0b10000}, {"01", 2, 1},
        {"101", 4, -1},      {"10110", 4, -1}, {"10x1", 4, -1},       {"", 2, -1},
    };
    for (const Case& c : cases) {
        const std::optional<uint8_t> byte = vectorByte(c.text, c.inputs);
        // Widening to int keeps -1 distinct from all byte values.
        EXPECT_EQ(byte ? int{*byte} : -1, c.byte) << c.text;
    }
}

TEST(ChipModelSpiceOptions, CellAndSequenceWithParametersAndTiming) {
    const auto options = parse({"--param", "vdd=3.3", "-t", "stepTime=5e-8", "-o", "deck.cir", "15",
                                "63", "0000", "1011", "1010"});
    ASSERT_TRUE(options);
    EXPECT_EQ(options->circuit, 15);
    EXPECT_EQ(options->cell, 63);
    EXPECT_EQ(options->sequence, (std::vector<uint8_t>{0b0000, 0b1011, 0b1010}));
    EXPECT_DOUBLE_EQ(options->parameters.vdd, 3.3);
    EXPECT_DOUBLE_EQ(options->timing.stepTime, 5e-8);
    EXPECT_EQ(options->output, "deck.cir");
}

TEST(ChipModelSpiceOptions, HelpAndVersionWinOverMissingOperands) {
    // Stops after parseCommandLine: with no operands given, it must still return with the flag set
    // instead of throwing.
    EXPECT_TRUE(parseCommandLine(chipModelSpiceProgram("test"), {"--help"}).help);
    EXPECT_TRUE(parseCommandLine(chipModelSpiceProgram("test"), {"--version"}).version);
}

TEST(ChipModelSpiceOptions, RepeatedSettingsApplyInTurnAndTheOutputOnce) {
    const auto options = parse({"-p", "vdd=3.3", "-p", "vdd=4", "11", "1", "00"});
    ASSERT_TRUE(options);
    EXPECT_DOUBLE_EQ(options->parameters.vdd, 4);
    std::string error;
    EXPECT_FALSE(parse({"-o", "a.cir", "-o", "b.cir", "11", "1", "00"}, &error));
    // The message uses the long name even though the words said -o.
    EXPECT_EQ(error, "option '--output' may be given only once");
}

TEST(ChipModelSpiceOptions, EachMistakeIsRefusedWithItsReason) {
    struct Case {
        std::vector<std::string> words;
        const char* reason;
    };
    // The lone "--output" also lacks its operands, so this row fixes which complaint comes first.
    const Case cases[] = {
        {{"11", "1"}, "expected CIRCUIT CELL VECTOR"},
        {{"18", "1", "00"}, "no circuit '18'"},
        {{"x", "1", "00"}, "no circuit 'x'"},
        {{"11", "99", "00"}, "circuit 11 has no cell '99'"},
        {{"11", "1", "0"}, "vector '0' is not 2 digits"},
        {{"--param", "vdd", "11", "1", "00"}, "bad model parameter 'vdd'"},
        {{"--param", "noSuchThing=1", "11", "1", "00"}, "bad model parameter"},
        {{"--param", "vdd=-1", "11", "1", "00"}, "vdd"},
        {{"--timing", "stepTime=0", "11", "1", "00"}, "bad timing 'stepTime=0'"},
        {{"--output"}, "option '--output' needs a value (FILE)"},
        {{"--output=", "11", "1", "00"}, "--output needs a file name"},
        {{"--bogus", "11", "1", "00"}, "unknown option '--bogus'"},
    };
    for (const Case& c : cases) {
        // Fresh for each case, so no earlier message can satisfy the search below.
        std::string error;
        EXPECT_FALSE(parse(c.words, &error)) << c.reason;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

} // namespace
