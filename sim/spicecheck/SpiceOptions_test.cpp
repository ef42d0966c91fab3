/*
 * Checks the command-line parser at its two entry points: parseVector on single texts, and
 * parseSpiceOptions on whole argument lists through a small helper. One test covers accepted
 * input, another pairs each faulty list with the part of the message it must produce.
 */
#include "SpiceOptions.h"

#include <gtest/gtest.h>

namespace {

// The parser always needs a string to write its error to, so a local one stands in when the test
// does not care about the message.
std::optional<SpiceOptions> parse(std::vector<std::string> arguments,
                                  std::string* error = nullptr) {
    std::string ignored;
    return parseSpiceOptions(arguments, error ? *error : ignored);
}

TEST(SpiceOptions, VectorsAreColumnsFirstOrAHexadecimalByte) {
    EXPECT_EQ(parseVector("1011", 4), 0x0b);
    EXPECT_EQ(parseVector("0001", 4), 0x01); // the last column is input A
    EXPECT_EQ(parseVector("0x0b", 4), 0x0b);
    EXPECT_EQ(parseVector("0X1f", 5), 0x1f);
    // With 4 inputs these cover a wrong digit count, a digit that is not binary, a value one past
    // the largest (0x10 is 16), a prefix without digits, empty text and a bad hexadecimal digit.
    for (const char* bad : {"101", "10112", "10a1", "0x10", "0x", "", "0xg"}) {
        EXPECT_FALSE(parseVector(bad, 4)) << bad;
    }
}

TEST(SpiceOptions, ACellTheVectorsAndTheParameters) {
    std::optional<SpiceOptions> options =
        parse({"--param", "vdd=1.6", "--param=temperature=85", "-o", "deck.cir", "--step-time",
               "50e-9", "15", "63", "0000", "1011", "0x0a"});
    ASSERT_TRUE(options);
    EXPECT_EQ(options->circuit, 15);
    EXPECT_EQ(options->cell, 63);
    EXPECT_EQ(options->vectors, (std::vector<uint8_t>{0x0, 0xb, 0xa}));
    EXPECT_EQ(options->parameters.vdd, 1.6);
    EXPECT_EQ(options->parameters.temperature, 85);
    EXPECT_EQ(options->outputPath, "deck.cir");
    EXPECT_EQ(options->timing.stepTime, 50e-9);
    EXPECT_TRUE(parse({"--help"})->help);
    EXPECT_TRUE(parse({"--version"})->version);
    // After "--" everything is an operand.
    EXPECT_TRUE(parse({"--", "11", "1", "01"}));
}

TEST(SpiceOptions, MistakesAreNamed) {
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    };
    const Case cases[] = {
        {{"15", "63"}, "expects CIRCUIT CELL VECTOR"},
        {{"18", "0", "00"}, "no circuit '18'"},
        {{"11", "99", "00"}, "no cell '99' in circuit 11"},
        {{"11", "1", "0101"}, "vector '0101' is not 2 binary digits"},
        {{"--param", "vdd", "11", "1", "01"}, "--param expects NAME=VALUE"},
        {{"--param", "vdd=99", "11", "1", "01"}, "vdd must lie within 0.5 to 30 V"},
        {{"--step-time", "-1", "11", "1", "01"}, "--step-time expects a positive number"},
        {{"--bogus", "11", "1", "01"}, "unknown option '--bogus'"},
        {{"-o"}, "unknown option '-o'"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(parse(c.arguments, &error)) << c.message;
        // A search for part of the message lets the rest of its wording, such as the quoted value,
        // change freely.
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

} // namespace
