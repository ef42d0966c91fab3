#include "Options.h"

#include "ConsoleCapture.h"
#include "ConsoleLog.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

class OptionsTest : public testing::Test {
  protected:
    void SetUp() override { resetOptionState(); }
    void TearDown() override { resetOptionState(); }

    // handleOptions on the arguments behind the program name, the console captured.
    static CapturedConsole handle(std::vector<std::string> arguments) {
        ArgumentVector vector(std::move(arguments));
        return captureConsole([&] { handleOptions(vector.argc(), vector.argv()); });
    }
};

// A case's test name: its title with everything but letters and digits as '_'.
template <typename ParamInfo> std::string caseName(const ParamInfo& info) {
    std::string name = info.param.title;
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            c = '_';
        }
    }
    return name;
}

// --- scanArguments ---------------------------------------------------------------------

struct ScanCase {
    const char* title;
    std::vector<std::string> arguments;
    int result;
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

TEST_P(ScanArgumentsTest, FillsSlotsAndFindsTestFile) {
    const ScanCase& c = GetParam();
    ArgumentVector arguments(c.arguments);
    std::array<std::optional<std::string>, optionCount> values;
    values[optScreen] = "left over"; // emptied by the scan
    int result = 0;
    const CapturedConsole console = captureConsole(
        [&] { result = scanArguments(arguments.argc(), arguments.argv(), optionTable, values); });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(console.out, c.out);
    EXPECT_EQ(console.err, c.err);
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

TEST_F(OptionsTest, RedefinitionWarningIgnoresQuietDuringScan) {
    ArgumentVector arguments({"-quiet", "-circuit", "2", "-circuit", "5", "f.tst"});
    int result = 0;
    const CapturedConsole console =
        captureConsole([&] { result = handleOptions(arguments.argc(), arguments.argv()); });
    EXPECT_EQ(result, 6);
    EXPECT_EQ(console.out, "\nWarning: Argument -circuit redefined!\n");
    EXPECT_EQ(runSettings.circuitNumber, 5);
    EXPECT_EQ(verbosityThreshold, 1);
}

// --- parseOptionNumber -----------------------------------------------------------------

struct NumberCase {
    const char* text;
    std::optional<int> value;
};

class ParseOptionNumberTest : public testing::TestWithParam<NumberCase> {};

TEST_P(ParseOptionNumberTest, ReadsLikeTheCommandLine) {
    EXPECT_EQ(parseOptionNumber(GetParam().text), GetParam().value) << GetParam().text;
}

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
    std::optional<int> result;     // what handleOptions returned, or
    std::optional<int> exitStatus; // the status it ended the process with
    std::string out;               // "USAGE" stands for the version line and usage text
    std::string err;
};

void PrintTo(const HandleCase& c, std::ostream* os) {
    *os << c.title;
}

const char* const exclusiveError =
    "Use only one of the following list:\n\t-all_faults\n\t-saf_faults\n\t-single_defect\n";

// clang-format off
const HandleCase handleCases[] = {
    {"run with all defects", {"-circuit", "11", "-all_defects", "f.tst"}, 4, {}, "", ""},
    {"no test file", {"-circuit", "3", "-all_defects"}, 4, {}, "", ""},
    {"scan error", {"f.tst", "-circuit", "2"}, -1, {}, "", "Unknown argument : f.tst\n"},
    {"no circuit", {"-all_defects", "f.tst"}, {}, -1, "", "Please specify circuit number\n"},
    {"negative circuit counts as not given", {"-circuit", "-5", "f.tst"}, {}, -1, "",
     "Please specify circuit number\n"},
    {"circuit 2^32-1 counts as not given", {"-circuit", "4294967295", "f.tst"}, {}, -1, "",
     "Please specify circuit number\n"},
    {"quiet hides the circuit error", {"-quiet", "f.tst"}, {}, -1, "", ""},
    {"all and saf", {"-all_defects", "-saf_defects", "-circuit", "1", "f.tst"}, {}, -1, "",
     exclusiveError},
    {"saf and single", {"-saf_defects", "-single_defect", "3"}, {}, -1, "", exclusiveError},
    {"all and single", {"-single_defect", "3", "-all_defects", "f.tst"}, {}, -1, "",
     exclusiveError},
    {"single defect not a number", {"-single_defect", "abc", "-circuit", "1", "f.tst"}, {}, -1,
     "USAGE", "'-single_defect #' : positive integer expected\n"},
    {"single defect negative", {"-single_defect", "-5", "-circuit", "1", "f.tst"}, {}, -1,
     "USAGE", "'-single_defect #' : positive integer expected\n"},
    {"single defect 2^32-1", {"-single_defect", "4294967295", "-circuit", "1", "f.tst"}, {}, -1,
     "USAGE", "'-single_defect #' : positive integer expected\n"},
    {"single defect quiet", {"-quiet", "-single_defect", "x", "-circuit", "1", "f.tst"}, {}, -1,
     "", ""},
    {"circuit not a number", {"-circuit", "abc", "f.tst"}, {}, -1, "USAGE",
     "'-circuit #' : integer expected\n"},
    {"circuit past the catalogue", {"-circuit", "99", "f.tst"}, {}, -1, "",
     "Bad circuit index\n"},
    {"circuit 18 without test file", {"-circuit", "18"}, 3, {}, "", ""},
    {"list and devlist", {"-list", "-devlist"}, {}, -1, "",
     "Simultaneous use of '-list' and '-devlist' may give confusing data\n"
     "and therefore not allowed\n"},
    {"list of circuit past the catalogue", {"-list", "-circuit", "40"}, {}, -1, "",
     "Bad circuit index\n"},
};
// clang-format on

std::string usageText() {
    return captureConsole([] { printUsage("kerbittest"); }).out;
}

class HandleOptionsTest : public OptionsTest, public testing::WithParamInterface<HandleCase> {};

TEST_P(HandleOptionsTest, AppliesTheRules) {
    const HandleCase& c = GetParam();
    const std::string usage = usageText();
    ArgumentVector arguments(c.arguments);
    std::optional<int> result;
    const CapturedConsole console =
        captureConsole([&] { result = handleOptions(arguments.argc(), arguments.argv()); });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(console.exitStatus, c.exitStatus);
    EXPECT_EQ(console.out, c.out == "USAGE" ? usage : c.out);
    EXPECT_EQ(console.err, c.err);
}

INSTANTIATE_TEST_SUITE_P(Cases, HandleOptionsTest, testing::ValuesIn(handleCases),
                         caseName<testing::TestParamInfo<HandleCase>>);

// The device listing prints what it finds; only the status is the same on every machine.
TEST_F(OptionsTest, DevlistIgnoresTheCircuit) {
    const CapturedConsole console = handle({"-devlist", "-circuit", "99", "f.tst"});
    EXPECT_EQ(console.exitStatus, 0);
    EXPECT_EQ(console.err.find("Bad circuit index"), std::string::npos);
}

struct SettingsCase {
    std::vector<std::string> arguments;
    int circuitNumber;
    int singleDefect;
    int defectMask;
};

class RunSettingsTest : public OptionsTest, public testing::WithParamInterface<SettingsCase> {};

TEST_P(RunSettingsTest, DerivesSettingsFromSlots) {
    const SettingsCase& c = GetParam();
    const CapturedConsole console = handle(c.arguments);
    ASSERT_FALSE(console.exitStatus.has_value()) << console.err;
    EXPECT_EQ(runSettings.circuitNumber, c.circuitNumber);
    EXPECT_EQ(runSettings.singleDefect, c.singleDefect);
    EXPECT_EQ(runSettings.defectMask, c.defectMask);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunSettingsTest,
    testing::Values(SettingsCase{{"-circuit", "11", "f.tst"}, 11, -1, -1},
                    SettingsCase{{"-circuit", "0", "-all_defects", "f.tst"}, 0, -1, 7},
                    SettingsCase{{"-circuit", " 7xyz", "-saf_defects", "f.tst"}, 7, -1, 1},
                    SettingsCase{{"-single_defect", "0", "-circuit", "3", "f.tst"}, 3, 0, -1},
                    SettingsCase{
                        {"-single_defect", "+12", "-circuit", "3", "-table", "f.tst"}, 3, 12, -1}));

TEST_F(OptionsTest, ScreenChangesNothing) {
    ArgumentVector plain({"-circuit", "3", "-all_defects", "f.tst"});
    ArgumentVector screen({"-circuit", "3", "-screen", "-all_defects", "f.tst"});
    handleOptions(plain.argc(), plain.argv());
    const RunSettings before = runSettings;
    resetOptionState();
    EXPECT_EQ(handleOptions(screen.argc(), screen.argv()), 5);
    EXPECT_EQ(runSettings.circuitNumber, before.circuitNumber);
    EXPECT_EQ(runSettings.defectMask, before.defectMask);
    EXPECT_EQ(runSettings.optionValues[optScreen], "ON");
}

TEST_F(OptionsTest, ResetForgetsEverything) {
    ArgumentVector arguments({"-quiet", "-circuit", "3", "-single_defect", "2", "f.tst"});
    handleOptions(arguments.argc(), arguments.argv());
    ASSERT_EQ(verbosityThreshold, 1);
    resetOptionState();
    EXPECT_EQ(verbosityThreshold, 0);
    EXPECT_EQ(runSettings.circuitNumber, -1);
    EXPECT_EQ(runSettings.singleDefect, -1);
    EXPECT_EQ(runSettings.defectMask, -1);
    for (const auto& value : runSettings.optionValues)
        EXPECT_FALSE(value.has_value());
}

// --- printUsage and printWarning ---------------------------------------------------------

TEST_F(OptionsTest, UsageNamesTheProgramTwice) {
    const std::string usage = captureConsole([] { printUsage("prog"); }).out;
    EXPECT_EQ(usage.rfind("prog version 1.1fixed [ Tue Apr 25 16:48:53 EEST 2006 ]\n\r"
                          "Usage : prog <options> <test file>\n\nOptions:\n\n",
                          0),
              0u);
    EXPECT_EQ(std::count(usage.begin(), usage.end(), '\n'), 19);
    EXPECT_TRUE(usage.ends_with("  -devlist\t\t\tdisplay list of Kerbit devices in systen\n"));
}

TEST_F(OptionsTest, UsageSilentOnceQuietScanned) {
    runSettings.optionValues[optQuiet] = "ON";
    EXPECT_EQ(captureConsole([] { printUsage("prog"); }).out, "");
}

TEST_F(OptionsTest, WarningOnlyWhileUnfiltered) {
    EXPECT_EQ(captureConsole([] { printWarning("text"); }).out, "\nWarning: text\n");
    verbosityThreshold = 1;
    EXPECT_EQ(captureConsole([] { printWarning("text"); }).out, "");
}

// --- -agm ---------------------------------------------------------------------------------

class AgmOptionTest : public OptionsTest {
  protected:
    void SetUp() override {
        OptionsTest::SetUp();
        // One folder per process: ctest runs each case in a process of its own.
        directory =
            std::filesystem::temp_directory_path() / ("kerbit-agm-" + std::to_string(::getpid()));
        std::filesystem::remove_all(directory);
        std::filesystem::create_directories(directory);
        model = (directory / "m.agm").string();
    }
    void TearDown() override {
        std::filesystem::remove_all(directory);
        OptionsTest::TearDown();
    }
    std::string modelText() const {
        std::ifstream in(model);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::filesystem::path directory;
    std::string model;
};

TEST_F(AgmOptionTest, WritesModelBeforeTheListing) {
    const CapturedConsole console = handle({"-agm", model, "-circuit", "3", "-list"});
    EXPECT_EQ(console.exitStatus, 0);
    EXPECT_TRUE(console.out.starts_with("Implemented defects:\n")) << console.out;
    EXPECT_TRUE(modelText().starts_with("STAT#   27 Nods,   5 Vars,   1 Grps,   4 Inps,"))
        << modelText();
}

TEST_F(AgmOptionTest, WritesModelWithTheDefectMask) {
    const CapturedConsole console = handle({"-agm", model, "-saf_defects", "-circuit", "11"});
    EXPECT_FALSE(console.exitStatus.has_value());
    EXPECT_TRUE(modelText().starts_with("STAT#   6 Nods,")) << modelText();
}

TEST_F(AgmOptionTest, UnopenableFileWarnsAndGoesOn) {
    const std::string missing = (directory / "no" / "m.agm").string();
    const CapturedConsole console = handle({"-agm", missing, "-circuit", "3", "-list"});
    EXPECT_EQ(console.exitStatus, 0);
    EXPECT_TRUE(console.out.starts_with("Warning: file " + missing +
                                        " could'nt be opened for writing!\n"
                                        "Implemented defects:\n"))
        << console.out;
}

TEST_F(AgmOptionTest, CircuitPastTheCatalogueOpensNoFile) {
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"-circuit", "18", "-agm", model, "f.tst"},
             {"-agm", model, "-circuit", "40", "-list"},
             {"-agm", model, "-circuit", "18", "-devlist"},
         }) {
        resetOptionState();
        const CapturedConsole console = handle(arguments);
        EXPECT_EQ(console.exitStatus, -1);
        EXPECT_EQ(console.err, "Bad circuit index\n");
        EXPECT_EQ(console.out, "");
        EXPECT_FALSE(std::filesystem::exists(model));
    }
}

TEST_F(AgmOptionTest, NoCircuitNoModel) {
    const CapturedConsole console = handle({"-agm", model, "-list"});
    EXPECT_EQ(console.exitStatus, 0);
    EXPECT_FALSE(std::filesystem::exists(model));
}

} // namespace
