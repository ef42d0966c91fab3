/*
 * Checks the command line from raw arguments to SweepOptions, through parseSweepOptions, and
 * circuit lists directly through parseCircuitList. Error cases compare the full message where its
 * wording matters to the user, and otherwise only that the option is named. No board, folder or
 * vector file is needed, as parsing opens none of them.
 */
#include "SweepOptions.h"

#include <gtest/gtest.h>

namespace {

// Takes the arguments by value so that a test can write them as a braced list.
std::optional<SweepOptions> parse(std::vector<std::string> arguments, std::string& error) {
    return parseSweepOptions(arguments, error);
}

// "16,11,11" covers sorting and repeats, "0-2,1,5" a number already inside a range, and "3-3" the
// smallest range, which has equal ends and is valid.
TEST(SweepOptions, CircuitListsGiveAscendingCircuitsEachOnce) {
    struct Case {
        std::string text;
        std::vector<int> circuits;
    } cases[] = {
        {"0-17", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}},
        {"11,16", {11, 16}},
        {"16,11,11", {11, 16}},
        {"0-2,1,5", {0, 1, 2, 5}},
        {"7", {7}},
        {"3-3", {3}},
    };
    // The text is added to each message because all cases share the same assertions. ASSERT_TRUE
    // guards the dereference after it: a refused list ends the test there.
    for (const Case& c : cases) {
        std::string error;
        const auto circuits = parseCircuitList(c.text, error);
        ASSERT_TRUE(circuits) << c.text << ": " << error;
        EXPECT_EQ(*circuits, c.circuits) << c.text;
    }
}

// "1," and ",1" leave an empty item beside the comma, "5-3" runs backwards, "-3" and "3-" lack one
// end, and 99999999999 exceeds the parser's bound of 999999999.
TEST(SweepOptions, MalformedCircuitListsAreRefusedNamingTheItem) {
    for (const std::string text :
         {"", "a", "1,", ",1", "5-3", "-3", "3-", "1.5", "1 2", "+1", "99999999999"}) {
        std::string error;
        EXPECT_FALSE(parseCircuitList(text, error)) << text;
        EXPECT_NE(error.find("--circuits"), std::string::npos) << text;
    }
}

// Each command line has a single fault, so the expected message does not depend on the order of
// the checks. "--circuits=" gives an empty value, which is refused as a bad item rather than taken
// as all circuits.
TEST(SweepOptions, ACampaignNeedsVectorsAndAFolder) {
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    } cases[] = {
        {{"--output", "d"}, "no vectors: give --vectors FILE or --exhaustive"},
        {{"--exhaustive"}, "no campaign folder: give --output DIR"},
        {{"--exhaustive", "--vectors", "v.tst", "--output", "d"},
         "give either --vectors FILE or --exhaustive, not both"},
        {{"--exhaustive", "--output"}, "option '--output' needs a value (DIR)"},
        {{"--exhaustive", "--output", "d", "--chips"}, "option '--chips' needs a value (FILE)"},
        {{"--exhaustive", "--output", "d", "--stall-timeout", "0"},
         "--stall-timeout: '0' is not a number of seconds (1 or more)"},
        {{"--exhaustive", "--output", "d", "--methods", "voltage,ohms"},
         "--methods: 'ohms' is neither voltage nor current"},
        {{"--exhaustive", "--output", "d", "--frobnicate"}, "unknown option '--frobnicate'"},
        {{"--exhaustive", "--output", "d", "-x"}, "unknown option '-x'"},
        {{"--exhaustive", "--output", "d", "extra"}, "unexpected argument 'extra'"},
        {{"--exhaustive", "--output", "d", "--circuits="},
         "--circuits: '' is not a circuit number or a range such as 0-17"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(parse(c.arguments, error)) << c.error;
        EXPECT_EQ(error, c.error);
    }
}

// Every flag here differs from its default, so an option that was parsed but never copied would
// show. --exhaustive is absent because it cannot be combined with --vectors.
TEST(SweepOptions, OptionsAreKeptAsGiven) {
    std::string error;
    const auto options = parse({"--circuits=11,16", "--methods", "current", "--saf", "--vectors",
                                "v.tst", "--output", "out", "--chips", "labels.txt", "--pool",
                                "--add-chips", "--restart", "--quiet", "--no-reports"},
                               error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->circuits, (std::vector<int>{11, 16}));
    EXPECT_EQ(options->methods, std::vector<Method>{Method::current});
    EXPECT_EQ(options->selection, Selection::saf);
    EXPECT_EQ(options->vectorFile, "v.tst");
    EXPECT_FALSE(options->exhaustive);
    EXPECT_EQ(options->outputFolder, "out");
    EXPECT_EQ(options->chipsFile, "labels.txt");
    EXPECT_TRUE(options->pool);
    EXPECT_TRUE(options->addChips);
    EXPECT_TRUE(options->restart);
    EXPECT_TRUE(options->quiet);
    EXPECT_FALSE(options->reports);
}

// The circuits stay empty rather than being listed: empty stands for the whole catalogue, which
// main.cpp fills in later.
TEST(SweepOptions, DefaultsAreEveryCircuitBothMethodsAllDefectsPerChip) {
    std::string error;
    const auto options = parse({"--exhaustive", "--output", "out"}, error);
    ASSERT_TRUE(options) << error;
    EXPECT_TRUE(options->circuits.empty());
    EXPECT_EQ(options->methods, (std::vector<Method>{Method::voltage, Method::current}));
    EXPECT_EQ(options->selection, Selection::all);
    EXPECT_FALSE(options->pool);
    EXPECT_FALSE(options->addChips);
}

// None of these lines gives vectors or an output folder. The last one shows that the labels file
// is still kept when only listing, where it supplies the names.
TEST(SweepOptions, HelpAndVersionNeedNothingElse) {
    std::string error;
    EXPECT_TRUE(parse({"--help"}, error)->help);
    EXPECT_TRUE(parse({"--version"}, error)->version);
    EXPECT_TRUE(parse({"--list-chips"}, error)->listChips);
    EXPECT_EQ(parse({"--list-chips", "--chips", "c.txt"}, error)->chipsFile, "c.txt");
}

} // namespace
