/*
 * Checks command line handling at three levels: the raw scan, the number parser, and the rules
 * that turn slots into settings and actions. Most checks are tables of cases run through one
 * parameterized test each, so a new rule usually needs only a new row. Console output is captured
 * and compared exactly, which also shows what handleOptions leaves unprinted. The log threshold is
 * the state shared between tests, and the fixture resets it on both sides of each one.
 */
#include "Options.h"

#include "ConsoleCapture.h"
#include "ConsoleLog.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

// Resets before as well as after, so a test starts at threshold 0 even when something outside this
// fixture changed it, and a test that raises it leaves nothing behind.
class OptionsTest : public testing::Test {
  protected:
    void SetUp() override { resetOptionState(); }
    void TearDown() override { resetOptionState(); }

    // handleOptions on the arguments behind the program name.
    static CommandLine handle(std::vector<std::string> arguments) {
        // The argument vector lives only until this returns, and testFile points into its argv.
        // Tests that read testFile therefore keep an ArgumentVector of their own instead of
        // calling this.
        ArgumentVector vector(std::move(arguments));
        return handleOptions(vector.argc(), vector.argv());
    }
};

using Actions = std::vector<ToolAction>;

// A case's test name: its title with everything but letters and digits as '_'.
template <typename ParamInfo> std::string caseName(const ParamInfo& info) {
    // GoogleTest accepts only letters, digits and underscores in these names and needs them unique
    // within a suite. "later value wins" becomes "later_value_wins"; two titles that differ only
    // in punctuation would collide.
    std::string name = info.param.title;
    for (char& c : name) {
        // The cast is needed because isalnum is undefined for negative values, which a plain char
        // can hold.
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            c = '_';
        }
    }
    return name;
}

// --- scanArguments ---------------------------------------------------------------------

struct ScanCase {
    // Used both as the printed form of the case and, through caseName, as part of the test name.
    const char* title;
    std::vector<std::string> arguments;
    // Counts the program name at index 0, which `arguments` leaves out: no arguments gives 1, and
    // "-circuit 3 f.tst" gives 3, the index of the file.
    int result;
    // Redefinition warnings go to standard output and scan errors to standard error, so the two
    // are expected separately.
    std::string out;
    std::string err;
    std::map<OptionSlot, std::string> values; // every other slot stays empty
};

// Keeps test names short: a case prints as its title.
void PrintTo(const ScanCase& c, std::ostream* os) {
    *os << c.title;
}

// clang-format off
const ScanCase scanCases[] = {
    {"no arguments", {}, 1, "", "", {}},
    {"options only", {"-circuit", "3", "-all_defects"}, 4, "", "",
     {{optCircuit, "3"}, {optAllDefects, "ON"}}},
    {"test file last", {"-circuit", "3", "f.tst"}, 3, "", "", {{optCircuit, "3"}}},
    {"listing with a stray last argument", {"-list", "3"}, 2, "", "", {{optList, "ON"}}},
    {"parameter taken verbatim", {"-tst", "-quiet", "-circuit", "1", "f.tst"}, 5, "", "",
     {{optTst, "-quiet"}, {optCircuit, "1"}}},
    {"later value wins", {"-circuit", "2", "-circuit", "5", "f.tst"}, 5,
     "\nWarning: Argument -circuit redefined!\n", "", {{optCircuit, "5"}}},
    {"redefined flag", {"-bicm", "-bicm"}, 3, "\nWarning: Argument -bicm redefined!\n", "",
     {{optBicm, "ON"}}},
    {"test file first", {"f.tst", "-circuit", "2"}, -1, "", "Unknown argument : f.tst\n", {}},
    {"names match case-sensitively", {"-Circuit", "2", "f.tst"}, -1, "",
     "Unknown argument : -Circuit\n", {}},
    {"parameter missing", {"-circuit", "2", "-tst"}, -1, "",
     "\nError : argument '-tst' also needs a parameter!\n", {{optCircuit, "2"}}},
    {"redefined and parameter missing", {"-agm", "a", "-agm"}, -1,
     "\nWarning: Argument -agm redefined!\n",
     "\nError : argument '-agm' also needs a parameter!\n", {}},
};
// clang-format on

class ScanArgumentsTest : public OptionsTest, public testing::WithParamInterface<ScanCase> {};

// Compares the return value, both output streams and every slot, so a value stored in the wrong
// slot fails twice: once where it is missing and once where it turns up.
TEST_P(ScanArgumentsTest, FillsSlotsAndFindsTestFile) {
    const ScanCase& c = GetParam();
    ArgumentVector arguments(c.arguments);
    std::array<std::optional<std::string>, optionCount> values;
    // No case passes -screen, so this value can vanish only if the scan clears the slots before it
    // starts.
    values[optScreen] = "left over"; // emptied by the scan
    int result = 0;
    const CapturedConsole console = captureConsole(
        [&] { result = scanArguments(arguments.argc(), arguments.argv(), optionTable, values); });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(console.out, c.out);
    EXPECT_EQ(console.err, c.err);
    // Walks all slots rather than just the expected ones, because a failed scan must also leave
    // the later slots empty. The option's name in the message tells which slot was wrong.
    for (int slot = 0; slot < optionCount; ++slot) {
        const auto expected = c.values.find(static_cast<OptionSlot>(slot));
        if (expected == c.values.end())
            EXPECT_FALSE(values[slot].has_value()) << optionTable[slot].name;
        else
            EXPECT_EQ(values[slot], expected->second) << optionTable[slot].name;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ScanArgumentsTest, testing::ValuesIn(scanCases),
                         caseName<testing::TestParamInfo<ScanCase>>);

// The scan only records -quiet in its slot and leaves the threshold alone, so the warning appears
// although -quiet stands in front of the repeated option.
TEST_F(OptionsTest, RedefinitionWarningIgnoresQuietDuringScan) {
    ArgumentVector arguments({"-quiet", "-circuit", "2", "-circuit", "5", "f.tst"});
    CommandLine command;
    const CapturedConsole console =
        captureConsole([&] { command = handleOptions(arguments.argc(), arguments.argv()); });
    EXPECT_EQ(console.out, "\nWarning: Argument -circuit redefined!\n");
    EXPECT_EQ(command.actions, Actions{ToolAction::run});
    EXPECT_STREQ(command.testFile, "f.tst");
    EXPECT_EQ(command.settings.circuitNumber, 5);
    // The threshold is the entry's to set, when it carries the command out.
    EXPECT_EQ(verbosityThreshold, 0);
}

// --- parseOptionNumber -----------------------------------------------------------------

struct NumberCase {
    const char* text;
    // Empty stands for text without a readable number, which differs from -1, the value that
    // oversized numbers produce.
    std::optional<int> value;
};

class ParseOptionNumberTest : public testing::TestWithParam<NumberCase> {};

// The text is added to the failure message because these cases have no title to tell them apart.
TEST_P(ParseOptionNumberTest, ReadsLikeTheCommandLine) {
    EXPECT_EQ(parseOptionNumber(GetParam().text), GetParam().value) << GetParam().text;
}

// The large values sit on the edges: 2147483647 is the last to stay positive, 2147483648 becomes
// INT32_MIN, 4294967295 becomes -1, and 4294967296 stays at -1 where wrapping would give 0. In "-
// 5" the blank after the sign means that no digit follows, so the result is empty.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseOptionNumberTest,
    testing::Values(NumberCase{"0", 0}, NumberCase{"17", 17}, NumberCase{"+7", 7},
                    NumberCase{" \t7xyz", 7}, NumberCase{"007", 7}, NumberCase{"-5", -5},
                    NumberCase{"-0", 0}, NumberCase{"2147483647", 2147483647},
                    NumberCase{"2147483648", INT32_MIN}, NumberCase{"4294967295", -1},
                    NumberCase{"4294967296", -1}, NumberCase{"4294967314", -1},
                    NumberCase{"99999999999999999999999", -1}, NumberCase{"abc", std::nullopt},
                    NumberCase{"", std::nullopt}, NumberCase{"-", std::nullopt},
                    NumberCase{"- 5", std::nullopt}, NumberCase{"x5", std::nullopt}));

// --- handleOptions -----------------------------------------------------------------------

struct HandleCase {
    const char* title;
    std::vector<std::string> arguments;
    // Compared as a whole, so both the order and the absence of further actions count.
    std::vector<ToolAction> actions;
    // Empty for a case that is not refused.
    std::string refusal;
    std::string err; // what the scan printed
};

void PrintTo(const HandleCase& c, std::ostream* os) {
    *os << c.title;
}

using A = ToolAction;

// The messages are spelled out again because those in Options.cpp are local to that file. A change
// of wording there has to be repeated here.
const char* const exclusiveError =
    "Use only one of the following list:\n\t-all_faults\n\t-saf_faults\n\t-single_defect\n";
const char* const badCircuit = "Bad circuit index\n";
const char* const listsTogether =
    "Simultaneous use of '-list' and '-devlist' may give confusing data\n"
    "and therefore not allowed\n";

// clang-format off
const HandleCase handleCases[] = {
    {"no arguments", {}, {A::printUsage}, "", ""},
    {"run with all defects", {"-circuit", "11", "-all_defects", "f.tst"}, {A::run}, "", ""},
    {"no test file", {"-circuit", "3", "-all_defects"}, {A::printUsage}, "", ""},
    {"scan error", {"f.tst", "-circuit", "2"}, {A::printUsage}, "", "Unknown argument : f.tst\n"},
    {"no circuit", {"-all_defects", "f.tst"}, {A::refuse}, "Please specify circuit number\n", ""},
    {"negative circuit counts as not given", {"-circuit", "-5", "f.tst"}, {A::refuse},
     "Please specify circuit number\n", ""},
    {"circuit 2^32-1 counts as not given", {"-circuit", "4294967295", "f.tst"}, {A::refuse},
     "Please specify circuit number\n", ""},
    {"all and saf", {"-all_defects", "-saf_defects", "-circuit", "1", "f.tst"}, {A::refuse},
     exclusiveError, ""},
    {"saf and single", {"-saf_defects", "-single_defect", "3"}, {A::refuse}, exclusiveError, ""},
    {"all and single", {"-single_defect", "3", "-all_defects", "f.tst"}, {A::refuse},
     exclusiveError, ""},
    {"exclusive modes before a bad number", {"-single_defect", "x", "-saf_defects", "f.tst"},
     {A::refuse}, exclusiveError, ""},
    {"single defect not a number", {"-single_defect", "abc", "-circuit", "1", "f.tst"},
     {A::refuse, A::printUsage}, "'-single_defect #' : positive integer expected\n", ""},
    {"single defect negative", {"-single_defect", "-5", "-circuit", "1", "f.tst"},
     {A::refuse, A::printUsage}, "'-single_defect #' : positive integer expected\n", ""},
    {"single defect 2^32-1", {"-single_defect", "4294967295", "-circuit", "1", "f.tst"},
     {A::refuse, A::printUsage}, "'-single_defect #' : positive integer expected\n", ""},
    {"circuit not a number", {"-circuit", "abc", "f.tst"}, {A::refuse, A::printUsage},
     "'-circuit #' : integer expected\n", ""},
    {"circuit past the catalogue", {"-circuit", "99", "f.tst"}, {A::refuse}, badCircuit, ""},
    {"circuit 18 without test file", {"-circuit", "18"}, {A::printUsage}, "", ""},
    {"list of circuits", {"-list", "f.tst"}, {A::listCircuits}, "", ""},
    {"list of defects", {"-list", "-circuit", "3"}, {A::listDefects}, "", ""},
    {"list and devlist", {"-list", "-devlist"}, {A::refuse},
     listsTogether, ""},
    {"list of circuit past the catalogue", {"-list", "-circuit", "40"}, {A::refuse}, badCircuit,
     ""},
    {"devlist ignores the circuit", {"-devlist", "-circuit", "99", "f.tst"}, {A::listDevices}, "",
     ""},
    {"model, then the run", {"-agm", "m", "-circuit", "3", "f.tst"}, {A::writeAgModel, A::run}, "",
     ""},
    {"model, then the usage", {"-agm", "m", "-circuit", "3"}, {A::writeAgModel, A::printUsage}, "",
     ""},
    {"model, then the listing", {"-agm", "m", "-circuit", "3", "-list"},
     {A::writeAgModel, A::listDefects}, "", ""},
    {"model, then the refused listings", {"-agm", "m", "-circuit", "3", "-list", "-devlist"},
     {A::writeAgModel, A::refuse},
     listsTogether, ""},
    {"model of a circuit past the catalogue", {"-agm", "m", "-circuit", "18", "-devlist"},
     {A::refuse}, badCircuit, ""},
    {"no circuit, no model", {"-agm", "m", "-list"}, {A::listCircuits}, "", ""},
};
// clang-format on

class HandleOptionsTest : public OptionsTest, public testing::WithParamInterface<HandleCase> {};

// Each case goes through handleOptions once, and the resulting command is compared with the row.
// Nothing is carried out, so a case may name files that do not exist.
TEST_P(HandleOptionsTest, ReadsTheActionsAndPrintsOnlyWhatTheScanPrints) {
    const HandleCase& c = GetParam();
    ArgumentVector arguments(c.arguments);
    CommandLine command;
    const CapturedConsole console =
        captureConsole([&] { command = handleOptions(arguments.argc(), arguments.argv()); });
    EXPECT_EQ(command.actions, c.actions);
    EXPECT_EQ(command.refusal, c.refusal);
    // Broken rules are reported through the actions; ending the process is left to whoever carries
    // them out.
    EXPECT_FALSE(console.exitStatus.has_value());
    // Holds for every row because none repeats an option, and a redefinition warning is the one
    // thing that would appear here.
    EXPECT_EQ(console.out, "");
    EXPECT_EQ(console.err, c.err);
    // back() needs a non-empty list, so a new row must expect at least one action.
    const bool runs = c.actions.back() == A::run;
    // The test file is set only together with the run. Even when one was given, as in "-list
    // f.tst", the pointer stays null if the command ends in something else.
    EXPECT_EQ(command.testFile != nullptr, runs);
    if (runs) {
        EXPECT_STREQ(command.testFile, c.arguments.back().c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HandleOptionsTest, testing::ValuesIn(handleCases),
                         caseName<testing::TestParamInfo<HandleCase>>);

// Covers both sources of the name: argv[0] when there is one, and the default of CommandLine when
// argc is 0. The arrays are built by hand because the second case needs a vector without a program
// name.
TEST_F(OptionsTest, ProgramNameIsArgvZeroOrTheToolsName) {
    char name[] = "./kt";
    char* withName[] = {name, nullptr};
    EXPECT_STREQ(handleOptions(1, withName).programName, "./kt");
    char* empty[] = {nullptr};
    EXPECT_STREQ(handleOptions(0, empty).programName, "kerbittest");
}

// A scan error keeps the slots scanned before it: a -quiet in front silences the usage.
TEST_F(OptionsTest, ScanErrorKeepsTheSlotsBeforeIt) {
    // The scan stores -quiet, then stops at "x", which is no option and not in last place; "f.tst"
    // is never looked at.
    CommandLine command;
    const CapturedConsole console = captureConsole([&] {
        command = handle({"-quiet", "x", "f.tst"});
    });
    EXPECT_EQ(console.err, "Unknown argument : x\n");
    EXPECT_EQ(command.actions, Actions{A::printUsage});
    EXPECT_TRUE(command.settings.given(optQuiet));
}

// In the three numbers -1 means that the option behind it was not given.
struct SettingsCase {
    std::vector<std::string> arguments;
    int circuitNumber;
    int singleDefect;
    int defectMask;
};

class RunSettingsTest : public OptionsTest, public testing::WithParamInterface<SettingsCase> {};

// Uses only command lines that end in a run, since an early return would leave later settings
// underived. A refusal therefore stops the test at once and shows its text.
TEST_P(RunSettingsTest, DerivesSettingsFromSlots) {
    const SettingsCase& c = GetParam();
    const CommandLine command = handle(c.arguments);
    ASSERT_EQ(command.actions, Actions{A::run}) << command.refusal;
    EXPECT_EQ(command.settings.circuitNumber, c.circuitNumber);
    EXPECT_EQ(command.settings.singleDefect, c.singleDefect);
    EXPECT_EQ(command.settings.defectMask, c.defectMask);
}

// The rows cover each defect mode and the lenient number format: " 7xyz" selects circuit 7 and
// "+12" cell 12. Circuit 0 and cell 0 are valid choices and must not be mistaken for an option
// that was not given.
INSTANTIATE_TEST_SUITE_P(
    Cases, RunSettingsTest,
    testing::Values(SettingsCase{{"-circuit", "11", "f.tst"}, 11, -1, -1},
                    SettingsCase{{"-circuit", "0", "-all_defects", "f.tst"}, 0, -1, 7},
                    SettingsCase{{"-circuit", " 7xyz", "-saf_defects", "f.tst"}, 7, -1, 1},
                    SettingsCase{{"-single_defect", "0", "-circuit", "3", "f.tst"}, 3, 0, -1},
                    SettingsCase{
                        {"-single_defect", "+12", "-circuit", "3", "-table", "f.tst"}, 3, 12, -1}));

// Compares the same command line with and without -screen. Only the option's own slot may differ,
// which the last check confirms was filled.
TEST_F(OptionsTest, ScreenChangesNothing) {
    const CommandLine plain = handle({"-circuit", "3", "-all_defects", "f.tst"});
    const CommandLine screen = handle({"-circuit", "3", "-screen", "-all_defects", "f.tst"});
    EXPECT_EQ(screen.actions, plain.actions);
    EXPECT_EQ(screen.settings.circuitNumber, plain.settings.circuitNumber);
    EXPECT_EQ(screen.settings.defectMask, plain.settings.defectMask);
    EXPECT_EQ(screen.settings.optionValues[optScreen], "ON");
}

// --- printUsage and printWarning ---------------------------------------------------------

TEST_F(OptionsTest, UsageNamesTheProgramTwice) {
    const std::string usage = captureConsole([] { printUsage("prog"); }).out;
    // rfind with position 0 can match only at the very start, so a result of 0 means that the
    // usage begins with this text.
    EXPECT_EQ(usage.rfind("prog version 1.1fixed [ Tue Apr 25 16:48:53 EEST 2006 ]\n\r"
                          "Usage : prog <options> <test file>\n\nOptions:\n\n",
                          0),
              0u);
    // Two newlines come from the version and usage lines and 17 from the table behind them: three
    // heading lines and 14 options. Adding an option line raises the number by one.
    EXPECT_EQ(std::count(usage.begin(), usage.end(), '\n'), 19);
    EXPECT_TRUE(usage.ends_with("  -devlist\t\t\tdisplay list of Kerbit devices in systen\n"));
}

TEST_F(OptionsTest, WarningOnlyWhileUnfiltered) {
    EXPECT_EQ(captureConsole([] { printWarning("text"); }).out, "\nWarning: text\n");
    // Threshold 1 is enough to silence a warning; TearDown sets it back to 0.
    verbosityThreshold = 1;
    EXPECT_EQ(captureConsole([] { printWarning("text"); }).out, "");
}

} // namespace
