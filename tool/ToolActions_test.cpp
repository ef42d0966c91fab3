/*
 * Reads command lines with handleOptions, carries them out with the console captured, and checks
 * the status, both output streams and the model file written by -agm. The options and the log
 * threshold outlive a single command, so the fixture resets them around each test, and loops over
 * several command lines reset them again before each round. The -agm tests add a scratch folder to
 * that fixture.
 */
#include "ToolActions.h"

#include "ConsoleCapture.h"
#include "ConsoleLog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

struct Outcome {
    int status = 0;
    CapturedConsole console;
};

// The command line read and carried out as the tool's entry does it. Runs are left to the
// end-to-end tests, which have boards to run on.
Outcome carryOutArguments(std::vector<std::string> arguments) {
    // Outlives the capture below, so the arguments are still there while the command is carried
    // out.
    ArgumentVector vector(std::move(arguments));
    Outcome outcome;
    outcome.console = captureConsole([&] {
        const CommandLine command = handleOptions(vector.argc(), vector.argv());
        // A failed ASSERT returns from the lambda only: the run is not started, the test is marked
        // as failed, and status keeps its initial 0.
        ASSERT_TRUE(command.actions.empty() || command.actions.back() != ToolAction::run);
        outcome.status = carryOut(command);
    });
    return outcome;
}

// Resetting on both sides gives a test the default options whatever ran before it, and leaves
// nothing set for the next.
class ToolActionsTest : public testing::Test {
  protected:
    void SetUp() override { resetOptionState(); }
    void TearDown() override { resetOptionState(); }
};

TEST_F(ToolActionsTest, TableHasOneEntryPerActionInOrder) {
    for (int index = 0; index < toolActionCount; ++index) {
        const ActionEntry& entry = actionTable[static_cast<std::size_t>(index)];
        EXPECT_EQ(static_cast<int>(entry.action), index) << entry.name;
        EXPECT_NE(entry.carryOut, nullptr) << entry.name;
        // Compares addresses, so actionEntry must return the table's own row and not a copy of it.
        EXPECT_EQ(&actionEntry(entry.action), &entry);
    }
}

// One command line, without the program name, and all that it must print. Both streams are
// compared in full, so an empty string means that nothing may appear there.
struct OutcomeCase {
    const char* title;
    std::vector<std::string> arguments;
    int status;
    std::string out; // "USAGE" stands for the version line and usage text
    std::string err;
};

const char* const exclusiveError =
    "Use only one of the following list:\n\t-all_faults\n\t-saf_faults\n\t-single_defect\n";
const char* const listsTogether =
    "Simultaneous use of '-list' and '-devlist' may give confusing data\n"
    "and therefore not allowed\n";

// clang-format off
const OutcomeCase outcomeCases[] = {
    {"no arguments", {}, -1, "USAGE", ""},
    {"no test file", {"-circuit", "3", "-all_defects"}, -1, "USAGE", ""},
    {"scan error", {"f.tst", "-circuit", "2"}, -1, "USAGE", "Unknown argument : f.tst\n"},
    {"quiet before a scan error", {"-quiet", "f.tst", "x"}, -1, "", "Unknown argument : f.tst\n"},
    {"quiet after a scan error", {"f.tst", "-quiet", "x"}, -1, "USAGE",
     "Unknown argument : f.tst\n"},
    {"no circuit", {"-all_defects", "f.tst"}, -1, "", "Please specify circuit number\n"},
    {"quiet hides the circuit error", {"-quiet", "f.tst"}, -1, "", ""},
    {"all and saf", {"-all_defects", "-saf_defects", "-circuit", "1", "f.tst"}, -1, "",
     exclusiveError},
    {"single defect not a number", {"-single_defect", "abc", "-circuit", "1", "f.tst"}, -1,
     "USAGE", "'-single_defect #' : positive integer expected\n"},
    {"single defect quiet", {"-quiet", "-single_defect", "x", "-circuit", "1", "f.tst"}, -1, "",
     ""},
    {"circuit not a number", {"-circuit", "abc", "f.tst"}, -1, "USAGE",
     "'-circuit #' : integer expected\n"},
    {"circuit past the catalogue", {"-circuit", "99", "f.tst"}, -1, "", "Bad circuit index\n"},
    {"list and devlist", {"-list", "-devlist"}, -1, "", listsTogether},
    {"list of circuit past the catalogue", {"-list", "-circuit", "40"}, -1, "",
     "Bad circuit index\n"},
    {"list of defects", {"-list", "-circuit", "11", "-saf_defects"}, 0,
     "Implemented defects:\nIndex\tName\n\n 2\tA/gnd\n 4\tA/vdd\n 5\tB/gnd\n 7\tB/vdd\n"
     " 8\tQ/gnd\n 9\tQ/vdd\n", ""},
    {"quiet list of defects", {"-quiet", "-list", "-circuit", "11", "-saf_defects"}, 0,
     " 2\tA/gnd\n 4\tA/vdd\n 5\tB/gnd\n 7\tB/vdd\n 8\tQ/gnd\n 9\tQ/vdd\n", ""},
};
// clang-format on

std::string usageText() {
    // Taken from printUsage itself, so rewording the usage needs no change here. The name passed
    // must give the same text as the programName of the commands under test.
    return captureConsole([] { printUsage("kerbittest"); }).out;
}

TEST_F(ToolActionsTest, EachOutcomePrintsWhatTheEntryPrinted) {
    // Captured before the loop, while the threshold is still at its reset value and no case has
    // set -quiet.
    const std::string usage = usageText();
    for (const OutcomeCase& c : outcomeCases) {
        SCOPED_TRACE(c.title);
        // Without this, the -quiet of one case would silence the cases after it.
        resetOptionState();
        const Outcome outcome = carryOutArguments(c.arguments);
        EXPECT_EQ(outcome.status, c.status);
        // These commands must hand their status back by returning, not by ending the process.
        EXPECT_FALSE(outcome.console.exitStatus.has_value());
        EXPECT_EQ(outcome.console.out, c.out == "USAGE" ? usage : c.out);
        EXPECT_EQ(outcome.console.err, c.err);
    }
}

TEST_F(ToolActionsTest, QuietSetsTheLogThresholdUntilReset) {
    carryOutArguments({"-quiet", "-list"});
    EXPECT_EQ(verbosityThreshold, 1);
    // carryOut raises the threshold but does not lower it, so going back to 0 depends on this
    // reset. The last command, without -quiet, must then leave it at 0.
    resetOptionState();
    EXPECT_EQ(verbosityThreshold, 0);
    carryOutArguments({"-list"});
    EXPECT_EQ(verbosityThreshold, 0);
}

// The device listing prints what it finds; only the status is the same on every machine.
TEST_F(ToolActionsTest, DevlistIgnoresTheCircuit) {
    // Circuit 99 with a test file is refused in the table above; with -devlist the same circuit is
    // no error, and the test file is not run.
    const Outcome outcome = carryOutArguments({"-devlist", "-circuit", "99", "f.tst"});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.console.err.find("Bad circuit index"), std::string::npos);
}

// --- -agm ---------------------------------------------------------------------------------

class AgmActionTest : public ToolActionsTest {
  protected:
    void SetUp() override {
        // The option reset comes first, and TearDown undoes the two steps in reverse.
        ToolActionsTest::SetUp();
        // One folder per process: ctest runs each case in a process of its own.
        directory =
            std::filesystem::temp_directory_path() / ("kerbit-agm-" + std::to_string(::getpid()));
        // Process numbers are reused, so a folder left by an earlier process could still hold a
        // model and upset the tests that expect none.
        std::filesystem::remove_all(directory);
        std::filesystem::create_directories(directory);
        model = (directory / "m.agm").string();
    }
    void TearDown() override {
        std::filesystem::remove_all(directory);
        ToolActionsTest::TearDown();
    }
    // A file that cannot be opened reads as an empty string, so a missing model fails the
    // starts_with checks and prints as empty.
    std::string modelText() const {
        std::ifstream in(model);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::filesystem::path directory;
    std::string model;
};

// Both actions must leave their mark: the listing on the console and the model in its file. The
// status 0 is the listing's, as the last action.
TEST_F(AgmActionTest, WritesModelBeforeTheListing) {
    const Outcome outcome = carryOutArguments({"-agm", model, "-circuit", "3", "-list"});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_TRUE(outcome.console.out.starts_with("Implemented defects:\n")) << outcome.console.out;
    EXPECT_TRUE(modelText().starts_with("STAT#   27 Nods,   5 Vars,   1 Grps,   4 Inps,"))
        << modelText();
}

// Writing a model does not count as something to run, so without a test file the usage still
// follows and its -1 replaces the model's 0.
TEST_F(AgmActionTest, WritesModelWithTheDefectMaskThenTheUsage) {
    const Outcome outcome = carryOutArguments({"-agm", model, "-saf_defects", "-circuit", "11"});
    EXPECT_EQ(outcome.status, -1);
    EXPECT_EQ(outcome.console.out, usageText());
    EXPECT_TRUE(modelText().starts_with("STAT#   6 Nods,")) << modelText();
}

// The refusal is the last action and sets the status, but the model queued before it is already on
// disk.
TEST_F(AgmActionTest, WritesModelBeforeRefusingBothListings) {
    const Outcome outcome =
        carryOutArguments({"-agm", model, "-circuit", "3", "-list", "-devlist"});
    EXPECT_EQ(outcome.status, -1);
    EXPECT_EQ(outcome.console.err, listsTogether);
    EXPECT_TRUE(modelText().starts_with("STAT#")) << modelText();
}

TEST_F(AgmActionTest, UnopenableFileWarnsAndGoesOn) {
    // The folder "no" is not created, and fopen makes files but not folders, so opening for
    // writing fails on every machine.
    const std::string missing = (directory / "no" / "m.agm").string();
    const Outcome outcome = carryOutArguments({"-agm", missing, "-circuit", "3", "-list"});
    // The handler returns 0 after its warning, and the listing that follows sets the final status.
    EXPECT_EQ(outcome.status, 0);
    EXPECT_TRUE(outcome.console.out.starts_with("Warning: file " + missing +
                                                " could'nt be opened for writing!\n"
                                                "Implemented defects:\n"))
        << outcome.console.out;
}

// The circuit is checked before the model action is carried out. This holds for -devlist too: it
// ignores the circuit when alone, but together with -agm the circuit is needed and a bad one is
// refused.
TEST_F(AgmActionTest, CircuitPastTheCatalogueOpensNoFile) {
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"-circuit", "18", "-agm", model, "f.tst"},
             {"-agm", model, "-circuit", "40", "-list"},
             {"-agm", model, "-circuit", "18", "-devlist"},
         }) {
        resetOptionState();
        const Outcome outcome = carryOutArguments(arguments);
        EXPECT_EQ(outcome.status, -1);
        EXPECT_EQ(outcome.console.err, "Bad circuit index\n");
        EXPECT_EQ(outcome.console.out, "");
        // Opening with "w" would create the file even if nothing were written, so its absence
        // shows that the handler never got that far.
        EXPECT_FALSE(std::filesystem::exists(model));
    }
}

// Without -circuit there is nothing to model: -agm is passed over without an error, and -list goes
// on with status 0.
TEST_F(AgmActionTest, NoCircuitNoModel) {
    const Outcome outcome = carryOutArguments({"-agm", model, "-list"});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_FALSE(std::filesystem::exists(model));
}

} // namespace
