/*
 * Runs parseCommandLine on word lists against one shared option table and checks either the
 * CommandLine it returns or the text of the UsageError it throws. The table mixes flags, options
 * with values and one repeatable option, so that each kind of refusal can be provoked. Tests that
 * need other settings change a copy of the program, which leaves the shared one as it is for the
 * rest.
 */
#include "CommandLine.h"

#include <gtest/gtest.h>

namespace {

// "verbose" shares the prefix "ver" with the added --version, which the ambiguity case below
// relies on. Parsed lines point into this array, so it has to outlive them.
const OptionSpec options[] = {
    {"circuit", 'c', "N", "the circuit"}, {"voltage", 0, "FILE", "voltage results"},
    {"verbose", 'v', "", "say more"},     {"param", 'P', "NAME=VALUE", "a parameter", true},
    {"quiet", 'q', "", "say nothing"},
};

const ProgramSpec program{"prog", "1.2", options, "Usage: prog [OPTION]... FILE...\n", ""};

// Returns the message of a refused line, or "(accepted)", so that a line wrongly let through shows
// up as a plain string mismatch.
std::string refusal(const ProgramSpec& spec, const std::vector<std::string>& words) {
    try {
        parseCommandLine(spec, words);
    } catch (const UsageError& error) {
        return error.what();
    }
    return "(accepted)";
}

TEST(CommandLine, OptionsAndOperandsInTheOrderGiven) {
    // In "-qP" the flag q takes no value, so P is read from the same word and takes the next word
    // as its value. "--param=vdd=3" splits at the first '=' only.
    const CommandLine line =
        parseCommandLine(program, {"a.tst", "-c", "11", "--param=vdd=3", "-qP", "temperature=300",
                                   "--voltage", "v.tst", "b.tst", "--", "--quiet"});
    // getopt_long moves operands behind the options but keeps their order; "--" itself is dropped
    // and makes the later "--quiet" an operand.
    EXPECT_EQ(line.operands, (std::vector<std::string>{"a.tst", "b.tst", "--quiet"}));
    ASSERT_EQ(line.options.size(), 5u);
    EXPECT_EQ(line.options[0].spec->longName, "circuit");
    EXPECT_EQ(*line.value("circuit"), "11");
    EXPECT_EQ(*line.value("voltage"), "v.tst");
    EXPECT_EQ(line.values("param"), (std::vector<std::string>{"vdd=3", "temperature=300"}));
    EXPECT_TRUE(line.has("quiet"));
    EXPECT_FALSE(line.has("verbose"));
    EXPECT_EQ(line.value("verbose"), nullptr);
    EXPECT_FALSE(line.help || line.version);
}

TEST(CommandLine, AnUnambiguousPrefixNamesItsOption) {
    const CommandLine line = parseCommandLine(program, {"--cir", "3", "--vol=x"});
    EXPECT_EQ(*line.value("circuit"), "3");
    EXPECT_EQ(*line.value("voltage"), "x");
}

TEST(CommandLine, AnEmptyValueIsAValue) {
    // Whether "" is acceptable is the option's business, not the parser's.
    EXPECT_EQ(*parseCommandLine(program, {"--voltage="}).value("voltage"), "");
}

TEST(CommandLine, HelpAndVersionWinOverWhatFollows) {
    EXPECT_TRUE(parseCommandLine(program, {"--help", "--bogus"}).help);
    // The second -c would be refused as a repeat, but parsing returns at --version before reaching
    // it.
    EXPECT_TRUE(parseCommandLine(program, {"-c", "1", "--version", "-c", "2"}).version);
    EXPECT_TRUE(parseCommandLine(program, {"--he"}).help);
    // Before them, a mistake is still a mistake.
    EXPECT_EQ(refusal(program, {"--bogus", "--help"}), "unknown option '--bogus'");
}

TEST(CommandLine, HelpAndVersionMayHaveShortNames) {
    ProgramSpec withShort = program;
    withShort.helpShortName = 'h';
    withShort.versionShortName = 'V';
    EXPECT_TRUE(parseCommandLine(withShort, {"-h"}).help);
    EXPECT_TRUE(parseCommandLine(withShort, {"-V"}).version);
    EXPECT_EQ(refusal(program, {"-h"}), "unknown option '-h'");
}

TEST(CommandLine, OptionsCanEndAtTheFirstOperand) {
    ProgramSpec commandFirst = program;
    commandFirst.optionsEndAtFirstOperand = true;
    const CommandLine line = parseCommandLine(commandFirst, {"-q", "run", "-c", "1"});
    EXPECT_TRUE(line.has("quiet"));
    EXPECT_FALSE(line.has("circuit"));
    // Scanning stops at "run", so "-c" stays an operand for the command to read.
    EXPECT_EQ(line.operands, (std::vector<std::string>{"run", "-c", "1"}));
}

TEST(CommandLine, EachMistakeIsRefusedWithItsReason) {
    struct Case {
        std::vector<std::string> words;
        const char* message;
    };
    // A known option is reported by its long name even when typed as a letter; an unknown one is
    // shown as typed, without "=value", or by its letter alone when bundled, as in "-qx".
    const Case cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--bogus=1"}, "unknown option '--bogus'"},
        {{"-x"}, "unknown option '-x'"},
        {{"-qx"}, "unknown option '-x'"},
        {{"--ver"}, "option '--ver' is ambiguous (--verbose, --version)"},
        {{"--circuit"}, "option '--circuit' needs a value (N)"},
        {{"a", "-c"}, "option '--circuit' needs a value (N)"},
        {{"--quiet=yes"}, "option '--quiet' takes no value"},
        {{"-c", "1", "--circuit", "2"}, "option '--circuit' may be given only once"},
        {{"-q", "-q"}, "option '--quiet' may be given only once"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(refusal(program, c.words), c.message) << c.words.front();
    }
}

TEST(CommandLine, EveryParseStartsAfresh) {
    // getopt_long keeps its place in globals; a second parse must not inherit it.
    EXPECT_THROW(parseCommandLine(program, {"-qc"}), UsageError);
    // The refused "-qc" above left the scan partway; without the reset of optind this parse could
    // start from that state.
    EXPECT_EQ(*parseCommandLine(program, {"-c", "5"}).value("circuit"), "5");
    EXPECT_EQ(parseCommandLine(program, {"x", "y"}).operands.size(), 2u);
}

} // namespace
