/*
 * Runs the command-line parser on word lists and compares what comes back. The parse() helper
 * builds the argument array that main would receive, so a test lists just the words after the
 * program name. Accepted command lines are checked field by field, defaults included; refused ones
 * must throw a ReportError whose whole message and status match.
 */
#include "ReportOptions.h"

#include "ReportError.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

ReportOptions parse(std::vector<std::string> args) {
    args.insert(args.begin(), "kerbitreport");
    std::vector<char*> argv;
    // The pointers are taken after the insert above, which can move the strings and leave earlier
    // pointers dangling.
    for (std::string& arg : args)
        argv.push_back(arg.data());
    // The array ends in a null pointer as main's does, but the count passed on comes from args and
    // leaves it out: parse({"--help"}) passes 2 with three pointers.
    argv.push_back(nullptr);
    return parseReportOptions(static_cast<int>(args.size()), argv.data());
}

TEST(ReportOptions, TakesTheLongOptions) {
    // Covers a value as its own word and one joined by "=", and --param repeated with different
    // names, where both settings must be kept.
    const ReportOptions options =
        parse({"--circuit", "16", "--saf", "--voltage", "v.tst", "--current=i.tst", "--output",
               "out", "--predict", "--param", "vdd=3.3", "--param", "bridgeResistance=200"});
    EXPECT_EQ(options.circuit, 16);
    EXPECT_TRUE(options.saf);
    EXPECT_EQ(options.voltage, "v.tst");
    EXPECT_EQ(options.current, "i.tst");
    EXPECT_EQ(options.output, "out");
    EXPECT_TRUE(options.predict);
    EXPECT_EQ(options.parameters.vdd, 3.3);
    EXPECT_EQ(options.parameters.bridgeResistance, 200);
}

TEST(ReportOptions, Defaults) {
    // Circuit 0 is the lowest valid number and must not be taken for the field's default of -1. A
    // current file alone is enough.
    const ReportOptions options = parse({"--circuit", "0", "--current", "i.tst"});
    EXPECT_FALSE(options.saf);
    EXPECT_FALSE(options.voltage);
    EXPECT_EQ(options.output, "kerbit-report");
    EXPECT_FALSE(options.predict);
    EXPECT_EQ(options.parameters, ModelParameters{});
}

TEST(ReportOptions, HelpAndVersionNeedNothingElse) {
    EXPECT_TRUE(parse({"--help"}).help);
    EXPECT_TRUE(parse({"--version"}).version);
}

TEST(ReportOptions, RefusesBadUsage) {
    // The circuit cases sit just outside the range on both sides, and '1x' shows that a number
    // followed by other characters is refused, not read as 1. In the '--compare a=x b' case the
    // word after the first run is taken as another run, so it is reported as a bad run and not as
    // an unexpected argument.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--voltage", "v.tst"}, "--circuit is required"},
        {{"--circuit", "16"}, "give --voltage FILE, --current FILE or both"},
        {{"--circuit", "18", "--voltage", "v"}, "--circuit: '18' names no circuit (0 to 17)"},
        {{"--circuit", "1x", "--voltage", "v"}, "--circuit: '1x' names no circuit (0 to 17)"},
        {{"--circuit", "-1", "--voltage", "v"}, "--circuit: '-1' names no circuit (0 to 17)"},
        {{"--circuit", "1", "--voltage", "v", "--param", "vdd=3", "--param", "vdd=4"},
         "--param: 'vdd' given twice"},
        {{"--circuit", "1", "--voltage", "v", "--voltage", "w"}, "option '--voltage' may be given only once"},
        {{"--circuit", "1", "--circuit", "1", "--voltage", "v"}, "option '--circuit' may be given only once"},
        {{"--circuit", "1", "--voltage", "v", "--subset-time", "0"},
         "--subset-time: '0' is not a number of seconds above 0"},
        {{"--circuit", "1", "--compare", "a=x"}, "--compare needs at least two LABEL=FILE runs"},
        {{"--circuit", "1", "--compare", "a=x", "b"}, "--compare: 'b' is not LABEL=FILE"},
        {{"--circuit", "1", "--compare", "a=x", "a=y"},
         "--compare: the label 'a' is given twice"},
        {{"--circuit", "1", "--method", "current", "--voltage", "v"},
         "--method names the method of --compare's files; give --compare too"},
        {{"--campaign", "d", "--circuit", "1"},
         "--campaign reads everything from the campaign folder; give it alone (with --output, "
         "--param, --subset-time or --quiet)"},
        {{"--circuit", "1", "--voltage", "v", "--predict", "--param", "vdd"},
         "--param: 'vdd' is not NAME=VALUE"},
        {{"--circuit", "1", "--voltage", "v", "--predict", "--param", "colour=3"},
         "--param: 'colour=3': unknown parameter or bad value"},
        {{"--circuit", "1", "--voltage", "v", "--output", ""},
         "--output: the folder name is empty"},
        {{"--circuit", "1", "--voltage"}, "option '--voltage' needs a value (FILE)"},
        {{"--circuit", "1", "--colour"}, "unknown option '--colour'"},
        {{"--circuit", "1", "--voltage", "v", "extra"}, "unexpected argument 'extra'"},
    };
    for (const auto& [args, message] : cases) {
        SCOPED_TRACE(message);
        try {
            parse(args);
            // Reached when nothing was thrown. The failure does not end the test, so the remaining
            // cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const ReportError& error) {
            EXPECT_EQ(error.what(), message);
            EXPECT_EQ(error.status, 2);
        }
    }
}

} // namespace
