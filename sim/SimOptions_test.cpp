/*
 * Tests the command line parser through its public functions, mostly with tables of argument lists
 * and expected results. The parse helper serves the lists that must be accepted, while tests of
 * refusals call parseSimOptions directly and compare the error text. The functional model is
 * passed as the default throughout, so a result of netlist can only come from the arguments.
 */
#include "SimOptions.h"

#include <gtest/gtest.h>

namespace {

// For argument lists that should parse. A refusal is recorded as a failure with its reason, and
// default options are returned so that the test can go on; those hold no boards.
SimOptions parse(const std::vector<std::string>& arguments) {
    std::string error;
    std::optional<SimOptions> options = parseSimOptions(arguments, ModelKind::functional, error);
    EXPECT_TRUE(options) << error;
    return options.value_or(SimOptions{});
}

// Keeps the order of `boards`, so comparing the result also checks that nodes come out ascending.
std::vector<int> nodesOf(const SimOptions& options) {
    std::vector<int> nodes;
    for (const BoardSetting& board : options.boards) {
        nodes.push_back(board.node);
    }
    return nodes;
}

TEST(SimOptions, BoardsAndNodes) {
    struct Case {
        std::vector<std::string> arguments;
        std::vector<int> nodes;
    };
    // "5-7,0,2" must come out sorted, and "--nodes 1 --busy 0" must serve both nodes, because a
    // busy node gets a board of its own. 255 is the highest index accepted.
    const std::vector<Case> cases = {
        {{"--", "cmd"}, {0}},
        {{"cmd"}, {0}},
        {{"--boards", "3", "--", "cmd"}, {0, 1, 2}},
        {{"--boards=0", "cmd"}, {}},
        {{"--nodes", "1", "--", "cmd"}, {1}},
        {{"--nodes", "5-7,0,2", "cmd"}, {0, 2, 5, 6, 7}},
        {{"--nodes", "1", "--busy", "0", "cmd"}, {0, 1}},
        {{"--nodes", "255", "cmd"}, {255}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nodesOf(parse(c.arguments)), c.nodes) << c.arguments[0];
    }
    // Node 1 is already among the two boards, so --busy only marks it and adds no third.
    SimOptions busy = parse({"--boards", "2", "--busy", "1", "cmd"});
    EXPECT_FALSE(busy.boards[0].busy);
    EXPECT_TRUE(busy.boards[1].busy);
}

TEST(SimOptions, CommandStartsAfterTheOptions) {
    // After "--" nothing is read as an option, so the "--boards" and "-x" behind "prog" reach the
    // command untouched.
    SimOptions options = parse({"--trace", "t.txt", "--", "prog", "--boards", "-x"});
    EXPECT_EQ(options.tracePath, "t.txt");
    EXPECT_EQ(options.command, (std::vector<std::string>{"prog", "--boards", "-x"}));
    // Without "--" the first word that has no dash ends the options, so all three words belong to
    // the command.
    EXPECT_EQ(parse({"prog", "--trace", "x"}).command.size(), 3u);
}

TEST(SimOptions, FaultsApplyToEveryBoardOrToOne) {
    // Mixes the spellings: a count for every board, "N@NODE" for one, and both the "=" and the
    // separate form.
    SimOptions options = parse({"--boards", "2", "--short-answer", "3", "--fail-write=5@1",
                                "--unplug-after", "0@0", "--stall-after", "2@1", "cmd"});
    const FaultPlan& first = options.boards[0].faults;
    const FaultPlan& second = options.boards[1].faults;
    EXPECT_EQ(first.shortAnswerAt, 3u);
    EXPECT_EQ(second.shortAnswerAt, 3u);
    EXPECT_EQ(first.failingWriteAt, 0u);
    EXPECT_EQ(second.failingWriteAt, 5u);
    // "0@0" sets a real count of 0, which must differ from the unset optional that board 1 keeps.
    EXPECT_EQ(first.unplugAfter, 0u);
    EXPECT_FALSE(second.unplugAfter);
    EXPECT_FALSE(first.stallAfter);
    EXPECT_EQ(second.stallAfter, 2u);
}

TEST(SimOptions, NodesAreExclusiveUnlessShared) {
    struct Case {
        std::vector<std::string> arguments;
        bool exclusive;
    };
    // The last row gives both options: --exclusive comes later and wins. Every row needs at least
    // three words, since the failure message prints arguments[2].
    const std::vector<Case> cases = {
        {{"--boards", "2", "cmd"}, true},
        {{"--boards", "2", "--exclusive", "cmd"}, true},
        {{"--boards", "2", "--shared", "cmd"}, false},
        {{"--shared", "--boards", "2", "--exclusive", "cmd"}, true},
    };
    for (const Case& c : cases) {
        for (const BoardSetting& board : parse(c.arguments).boards) {
            EXPECT_EQ(board.exclusive, c.exclusive) << c.arguments[2] << " node " << board.node;
        }
    }
}

TEST(SimOptions, ModelScriptAndParameters) {
    // "--param=vdd=3.3" has two '=' signs: the first ends the option's name, the second splits
    // parameter and number.
    SimOptions options = parse({"--model", "netlist", "--script", "s.txt", "--param",
                                "bridgeResistance=250", "--param=vdd=3.3", "cmd"});
    EXPECT_EQ(options.model, ModelKind::netlist);
    EXPECT_EQ(options.scriptPath, "s.txt");
    EXPECT_DOUBLE_EQ(options.parameters.bridgeResistance, 250.0);
    EXPECT_DOUBLE_EQ(options.parameters.vdd, 3.3);
    EXPECT_EQ(parse({"cmd"}).model, ModelKind::functional) << "the default is the caller's";
}

// A board's chip is its node's number counted from --first-chip.
TEST(SimOptions, FirstChipNumbersTheBoardsChips) {
    struct Case {
        std::vector<std::string> arguments;
        std::vector<uint64_t> chips; // of the boards, in node order
    };
    // The chip follows the node index, not the position in the list: nodes 0 and 5 from 10 give 10
    // and 15, not 10 and 11. The last row reaches the top of the range, as 18446744073709551360 +
    // 255 is UINT64_MAX.
    const std::vector<Case> cases = {
        {{"--boards", "2", "cmd"}, {0, 1}},
        {{"--boards", "3", "--first-chip", "64", "cmd"}, {64, 65, 66}},
        {{"--nodes", "0,5", "--first-chip=10", "cmd"}, {10, 15}},
        {{"--nodes", "255", "--first-chip", "18446744073709551360", "cmd"}, {UINT64_MAX}},
    };
    for (const Case& c : cases) {
        const SimOptions options = parse(c.arguments);
        std::vector<uint64_t> chips;
        for (const BoardSetting& board : options.boards) {
            chips.push_back(chipNumber(options, board.node));
        }
        EXPECT_EQ(chips, c.chips) << c.arguments[2];
    }
    std::string error;
    // One above the largest start: node 255 would wrap around to chip 0, so the option is refused
    // even though only node 0 is served here.
    EXPECT_FALSE(parseSimOptions({"--first-chip", "18446744073709551361", "cmd"},
                                 ModelKind::functional, error));
    EXPECT_EQ(error, "--first-chip expects a number from 0 to 18446744073709551360 (got "
                     "'18446744073709551361')");
    EXPECT_FALSE(parseSimOptions({"--first-chip", "-1", "cmd"}, ModelKind::functional, error));
}

TEST(SimOptions, HelpAndVersionNeedNoCommand) {
    EXPECT_TRUE(parse({"--help"}).help);
    EXPECT_TRUE(parse({"-h"}).help);
    EXPECT_TRUE(parse({"--version"}).version);
    const std::string usage = simUsage();
    // The names are written out here rather than taken from the option table, so a row dropped
    // from the table makes the test fail.
    for (const char* option :
         {"--boards", "--nodes", "--busy", "--trace", "--model", "--script", "--param",
          "--short-answer", "--fail-write", "--unplug-after", "--stall-after", "--shim",
          "--exclusive", "--shared", "--first-chip", "--help", "--version"}) {
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    }
    // The leading blank matches how simUsage sets each name, and a name broken across lines would
    // not be found.
    for (const std::string& name : modelParameterNames()) {
        EXPECT_NE(usage.find(" " + name), std::string::npos) << name;
    }
}

// A count is digits alone, nothing before or after them, within 64 bits.
TEST(SimOptions, CountsAreDigitsAloneWithin64Bits) {
    // --short-answer serves as the probe because its count lands unchanged in the fault plan of
    // board 0, the one served by default.
    struct Case {
        const char* count;
        std::optional<uint64_t> value; // none: refused
    };
    // "0018" is decimal 18, so leading zeros do not mean octal. The largest 64-bit number passes
    // and the next one is refused instead of wrapping. The table leaves out "0", which this option
    // refuses for another reason.
    const Case cases[] = {
        {"7", 7},
        {"0018", 18},
        {"18446744073709551615", UINT64_MAX},
        {"18446744073709551616", std::nullopt},
        {"", std::nullopt},
        {" 5", std::nullopt},
        {"+5", std::nullopt},
        {"-5", std::nullopt},
        {"5 ", std::nullopt},
        {"5x", std::nullopt},
        {"0x5", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("'") + c.count + "'");
        std::string error;
        const std::optional<SimOptions> options =
            parseSimOptions({"--short-answer", c.count, "cmd"}, ModelKind::functional, error);
        EXPECT_EQ(options.has_value(), c.value.has_value()) << error;
        // Both must hold a value before they are compared. A mismatch was already reported above,
        // and reading an empty optional would be undefined.
        if (options && c.value) {
            EXPECT_EQ(options->boards.at(0).faults.shortAnswerAt, *c.value);
        }
    }
}

TEST(SimOptions, ErrorsSayWhatIsWrong) {
    struct Case {
        std::vector<std::string> arguments;
        const char* error;
    };
    // Refusals by a handler end in "(got '...')" with the value. Those about a missing value, a
    // missing command or options that clash have no such ending. "1@3" is well formed, so it fails
    // only once the boards are known.
    const std::vector<Case> cases = {
        {{}, "no COMMAND given"},
        {{"--boards", "2"}, "no COMMAND given"},
        {{"--bords", "2", "cmd"}, "unknown option '--bords'"},
        {{"--trace"}, "--trace expects FILE"},
        {{"--boards", "x", "cmd"}, "--boards expects a number from 0 to 256 (got 'x')"},
        {{"--boards", "257", "cmd"}, "--boards expects a number from 0 to 256 (got '257')"},
        {{"--nodes", "256", "cmd"},
         "--nodes expects node indices such as 1 or 0,2,5-7 (got '256')"},
        {{"--nodes", "3-1", "cmd"},
         "--nodes expects node indices such as 1 or 0,2,5-7 (got '3-1')"},
        {{"--nodes", "1,", "cmd"}, "--nodes expects node indices such as 1 or 0,2,5-7 (got '1,')"},
        {{"--boards", "2", "--nodes", "1", "cmd"}, "--boards and --nodes exclude each other"},
        {{"--model", "spice", "cmd"}, "--model expects functional or netlist (got 'spice')"},
        {{"--param", "vdd", "cmd"},
         "--param expects NAME=VALUE with a known parameter name and a number (got 'vdd')"},
        {{"--param", "volts=5", "cmd"},
         "--param expects NAME=VALUE with a known parameter name and a number (got 'volts=5')"},
        {{"--short-answer", "0", "cmd"},
         "--short-answer expects a count of 1 or more, or N@NODE (got '0')"},
        {{"--fail-write", "2@300", "cmd"},
         "--fail-write names a node outside 0 to 255 (got '2@300')"},
        {{"--unplug-after", "1@3", "cmd"}, "a fault names node 3, which no board serves"},
        {{"--help=yes"}, "--help takes no value"},
        {{"--exclusive=no", "cmd"}, "--exclusive takes no value"},
    };
    for (const Case& c : cases) {
        // A fresh text for each row, so a message left by an earlier row cannot satisfy the
        // comparison.
        std::string error;
        EXPECT_FALSE(parseSimOptions(c.arguments, ModelKind::functional, error));
        EXPECT_EQ(error, c.error);
    }
}

} // namespace
