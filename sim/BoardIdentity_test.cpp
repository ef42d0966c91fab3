/*
 * Checks the identity text from command line to finished string: each case goes through the real
 * option parser and then boardIdentity, so a change in either one's defaults or order shows up
 * here.
 */
#include "BoardIdentity.h"

#include <gtest/gtest.h>

namespace {

SimOptions parsed(const std::vector<std::string>& arguments) {
    std::string error;
    std::vector<std::string> words = arguments;
    // The options are followed by a command to run, as on a real command line.
    words.insert(words.end(), {"--", "true"});
    const std::optional<SimOptions> options = parseSimOptions(words, ModelKind::netlist, error);
    EXPECT_TRUE(options) << error;
    // A failed parse is already reported above; the default options let the remaining cases run
    // instead of reading an empty optional.
    return options.value_or(SimOptions{});
}

TEST(BoardIdentity, PairsInTheirOrderForEachCommandLine) {
    // Chip numbers add the node to the first chip: 64 + 3 gives 67. The largest seed is 2^64 - 1,
    // which shows that no digit is lost.
    const struct {
        std::vector<std::string> arguments;
        int node;
        const char* identity;
    } cases[] = {
        {{}, 0, "model=netlist variation=0 seed=0 chip=0"},
        {{"--boards=4", "--variation=0.1", "--seed=3"},
         3,
         "model=netlist variation=0.1 seed=3 chip=3"},
        {{"--model=functional"}, 0, "model=functional variation=0 seed=0 chip=0"},
        {{"--script=/tmp/a b.script"}, 0, "model=script variation=0 seed=0 chip=0"},
        {{"--param=vdd=3.3", "--param", "nmosVto=0.7"},
         0,
         "model=netlist variation=0 seed=0 chip=0 param.vdd=3.3 param.nmosVto=0.7"},
        {{"--boards=4", "--first-chip=64"}, 3, "model=netlist variation=0 seed=0 chip=67"},
        {{"--seed=18446744073709551615"},
         0,
         "model=netlist variation=0 seed=18446744073709551615 chip=0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(boardIdentity(parsed(c.arguments), c.node), c.identity) << c.identity;
    }
}

TEST(BoardIdentity, AMysteryBoardSaysSoAndNamesItsCheck) {
    // The check is passed in separately and printed in hex, ahead of the parameters; the 3 given
    // to --mystery does not appear.
    EXPECT_EQ(boardIdentity(parsed({"--mystery=3", "--param=vdd=3.3"}), 0, 0x1f2eULL),
              "model=mystery variation=0 seed=0 chip=0 mystery=1f2e param.vdd=3.3");
}

TEST(BoardIdentity, TheVariableIsNamedByTheNode) {
    EXPECT_EQ(boardIdentityVariable(12), "KERBITSIM_BOARD_12");
}

} // namespace
