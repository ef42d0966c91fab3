/*
 * Checks the lot statistics against known numbers and the lot reader against task folders written
 * to a temporary directory. The statistics tests call the functions directly. The folder tests
 * build tasks with the fixture's task(), often overwrite one file with write(), then call readLot,
 * either to inspect the Lot or, through refusal(), to compare the error text.
 */
#include "LotFolder.h"
#include "LotMerge.h"
#include "LotStatistics.h"
#include "ReportError.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The 95 % Wilson score intervals of Newcombe's comparison of intervals for a proportion
// (Statistics in Medicine 17, 1998, table I), to its four decimals, and the symmetric ones.
TEST(Lot, WilsonIntervalHasItsPublishedValues) {
    struct Case {
        uint64_t k, n;
        double low, high;
    };
    const Case cases[] = {
        {81, 263, 0.2553, 0.3662}, {15, 148, 0.0624, 0.1605}, {0, 20, 0.0, 0.1611},
        {1, 29, 0.0061, 0.1718},   {20, 20, 0.8389, 1.0},     {28, 29, 0.8282, 0.9939},
    };
    for (const Case& c : cases) {
        const ShareInterval interval = wilsonInterval(c.k, c.n);
        // The tolerance is half a unit of the fourth decimal, so a result passes when it agrees
        // with the table to its printed precision.
        EXPECT_NEAR(interval.low, c.low, 0.5e-4) << c.k << " of " << c.n;
        EXPECT_NEAR(interval.high, c.high, 0.5e-4) << c.k << " of " << c.n;
    }
    // With no trials the share would be 0 / 0; the whole range must come back instead, and
    // exactly.
    const ShareInterval none = wilsonInterval(0, 0);
    EXPECT_EQ(none.low, 0);
    EXPECT_EQ(none.high, 1);
}

// A cell fails at every threshold its current reaches; escapes are defective cells below it.
TEST(Lot, ThresholdStudyCountsFailuresAtOrBelowTheCurrent) {
    ThresholdStudy study;
    const std::vector<double>& t = studyThresholds();
    // Exact comparison of doubles holds here because the thresholds are read back from their
    // decimal text, giving the same number as the literal.
    ASSERT_EQ(t.front(), 1e-12);
    ASSERT_EQ(t.back(), 1.0);
    ASSERT_EQ(t[7 * 8], 1e-5) << "exact decades";
    study.add(referenceClass, 2e-9);
    study.add(shortClass, 1e-5); // exactly at the threshold: fails
    study.add(openClass, 3e-11);
    const std::size_t at = 7 * 8; // 1e-5 A
    EXPECT_EQ(study.overkill(at), 0u);
    EXPECT_EQ(study.escapes(at), 1u) << "the open passes, the short fails";
    // The next threshold is about 1.33e-5 A, above the short's 1e-5 A, so the short now passes as
    // well as the open.
    EXPECT_EQ(study.escapes(at + 1), 2u);
    // All three currents reach the lowest threshold of 1e-12 A, so the reference cell fails and no
    // defective cell escapes.
    EXPECT_EQ(study.overkill(0), 1u);
    EXPECT_EQ(study.escapes(0), 0u);
    EXPECT_EQ(study.defectiveCells(), 2u);
}

// Gives each test an empty folder as the lot and removes it afterwards. The members are public
// because the lambdas in the refusal table reach them through a LotFolderTest reference.
class LotFolderTest : public ::testing::Test {
  public:
    fs::path root;
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array
        // and not a string literal.
        char pattern[] = "/tmp/kerbit-lot-test-XXXXXX";
        root = mkdtemp(pattern);
    }
    void TearDown() override { fs::remove_all(root); }

    void write(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        // Replaces a file that is already there, which is how tests alter a finished task. The
        // temporary stream closes at the end of the statement, so the text is on disk before
        // readLot runs.
        std::ofstream(path) << text;
    }
    // A task of `chips` numbered from `first`, every job of its plan done but the last
    // chip's last one when `unfinished`.
    void task(int number, int first, int chips, const std::string& seed = "7",
              bool unfinished = false) {
        const fs::path folder = root / ("task-" + std::to_string(number));
        write(folder / "campaign", "kerbitsweep campaign 1\nmode per-chip\n");
        write(folder / "plan", "c11-voltage-all\nc11-current-all\n");
        std::string list = "# kerbitsweep chips 1\n", journal;
        for (int k = 0; k < chips; ++k) {
            // Names and devices start again at kerbit0 in each task; only the chip= number tells
            // chips of different tasks apart.
            const std::string name = "kerbit" + std::to_string(k);
            list += name + " /dev/kerbit" + std::to_string(k) +
                    " model=netlist variation=0.1 seed=" + seed +
                    " chip=" + std::to_string(first + k) + "\n";
            journal += "done " + name + " c11-voltage-all 0.1\n";
            if (!(unfinished && k == chips - 1))
                journal += "done " + name + " c11-current-all 0.1\n";
        }
        write(folder / "chips", list);
        // The tail has no newline and names no whole job. It is there in each task written here,
        // so the reading tests also show that such a journal is accepted.
        write(folder / "journal", journal + "done kerbit0 c11-cur"); // a line cut short
        fs::create_directories(folder / "kerbit0");
    }
    // Returns the message of the ReportError, or an empty string when the lot was read. Other
    // exceptions pass through and fail the test.
    std::string refusal() {
        try {
            readLot(root.string());
        } catch (const ReportError& error) {
            return error.what();
        }
        return "";
    }
};

TEST_F(LotFolderTest, ReadsTasksChipsAndWhatEachHasDone) {
    // The chips are 0 and 1, 2 and 3, and 20: five in all, with a gap in the numbers that must not
    // matter.
    task(0, 0, 2);
    task(1, 2, 2, "7", true);
    task(10, 20, 1);
    fs::create_directories(root / "task-2"); // not started: no plan yet
    fs::create_directories(root / "logs");
    EXPECT_TRUE(isLotFolder(root.string()));
    const Lot lot = readLot(root.string());
    ASSERT_EQ(lot.tasks.size(), 4u);
    // Sorting by text would put task-10 before task-2. The count of four also shows that the task
    // without a plan is kept and that logs is not taken for a task.
    EXPECT_EQ(lot.tasks[3].name, "task-10") << "tasks in number order";
    EXPECT_EQ(lot.chipCount(), 5u);
    EXPECT_EQ(lot.identity.seed, "7");
    EXPECT_EQ(lotIdentityText(lot.identity), "model netlist, variation 0.1, seed 7");
    EXPECT_TRUE(lot.tasks[0].campaign.complete());
    // The second chip of this task lacks its c11-current-all line, which leaves the campaign
    // incomplete.
    EXPECT_FALSE(lot.tasks[1].campaign.complete());
    EXPECT_TRUE(lot.tasks[2].chips.empty());
    // Numbers run over the lot: the task starts at 2, so its second chip is 3, while its node is 1
    // as in kerbit1.
    EXPECT_EQ(lot.tasks[1].chips[1].number, 3u);
    EXPECT_EQ(lot.tasks[1].chips[1].node, 1);
}

TEST_F(LotFolderTest, RefusesWhatIsNotOneLot) {
    struct Case {
        const char* what;
        std::function<void(LotFolderTest&)> make;
        const char* refusal; // a part of the message
    };
    // Each entry builds its lot in an empty root, mostly by spoiling one thing in a task that is
    // otherwise well formed, so the expected text points at that one fault.
    const std::vector<Case> cases = {
        {"two tasks claim a chip", [](LotFolderTest& t) { t.task(0, 0, 4), t.task(1, 3, 4); },
         "chip 3 of the lot '"},
        {"a task of another seed", [](LotFolderTest& t) { t.task(0, 0, 4), t.task(1, 4, 4, "8"); },
         "is a task of another lot seed: its chip 'kerbit0' is of model netlist, variation 0.1, "
         "seed 8, '"},
        {"a task of another variation",
         [](LotFolderTest& t) {
             t.task(0, 0, 4);
             t.task(1, 4, 4);
             // The seed stays 7 and the chip number is free, so only the variation differs from
             // the first task.
             t.write(t.root / "task-1" / "chips",
                     "# kerbitsweep chips 1\nkerbit0 /dev/kerbit0 model=netlist "
                     "variation=0.2 seed=7 chip=4\n");
         },
         "is a task of another lot: its chip 'kerbit0' is of model netlist, variation 0.2"},
        {"a pool campaign",
         [](LotFolderTest& t) {
             t.task(0, 0, 1);
             t.write(t.root / "task-0" / "campaign", "kerbitsweep campaign 1\nmode pool\n");
             t.write(t.root / "task-0" / "journal", "");
         },
         "is a pool campaign"},
        {"a chip without a lot identity",
         [](LotFolderTest& t) {
             t.task(0, 0, 1);
             t.write(t.root / "task-0" / "chips", "# kerbitsweep chips 1\nlab1 /dev/kerbit0\n");
         },
         "is not a chip of a lot"},
        {"a plan line that is no job",
         [](LotFolderTest& t) {
             t.task(0, 0, 1);
             t.write(t.root / "task-0" / "plan", "c11-voltage-all\nsomething\n");
         },
         "'something' is not a job id"},
        {"a chips file of another kind",
         [](LotFolderTest& t) {
             t.task(0, 0, 1);
             t.write(t.root / "task-0" / "chips", "kerbit0 /dev/kerbit0 seed=7 chip=0\n");
         },
         "not the heading '# kerbitsweep chips 1'"},
        {"a task folder that is a link",
         [](LotFolderTest& t) {
             t.task(0, 0, 1);
             // The target is a valid task. The message must be about the link, not about chip 0
             // being claimed twice, which following it would lead to.
             fs::create_directory_symlink(t.root / "task-0", t.root / "task-1");
         },
         "is not a folder (a link is not followed)"},
        {"a journal that is a link",
         [](LotFolderTest& t) {
             t.task(0, 0, 1);
             fs::remove(t.root / "task-0" / "journal");
             // The expected part is only the word journal, so this case checks that the file is
             // named, not which reason is given.
             fs::create_symlink("/etc/hostname", t.root / "task-0" / "journal");
         },
         "journal"},
        {"a journal that is a FIFO (read without waiting for a writer)",
         [](LotFolderTest& t) {
             t.task(0, 0, 1);
             fs::remove(t.root / "task-0" / "journal");
             // Opening a FIFO for reading normally blocks until a writer comes, so a reader that
             // waits would hang the test here. A failed ASSERT_EQ leaves only the lambda, not the
             // loop over the cases.
             ASSERT_EQ(mkfifo((t.root / "task-0" / "journal").c_str(), 0600), 0);
         },
         "journal': not a regular file"},
        {"no task started", [](LotFolderTest& t) { fs::create_directories(t.root / "task-0"); },
         "no task of the lot"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the previous case left, since a leftover task could cause a refusal of its
        // own.
        fs::remove_all(root);
        fs::create_directories(root);
        c.make(*this);
        const std::string message = refusal();
        // No expected part is empty, so a lot that is wrongly accepted gives an empty message and
        // fails here.
        EXPECT_NE(message.find(c.refusal), std::string::npos) << message;
    }
}

// A chip's seed and number are 64-bit counts all the way to the chip model's replay.
TEST_F(LotFolderTest, SeedsAndChipNumbersKeepAll64Bits) {
    task(0, 0, 1);
    // The seed is 2^64 - 1, too large for a signed 64-bit integer, and the chip is 2^53 + 1, which
    // a double would round to 9007199254740992. A detour through either type shows up as a wrong
    // number.
    write(root / "task-0" / "chips", "# kerbitsweep chips 1\nkerbit0 /dev/kerbit0 model=netlist "
                                     "variation=0.1 seed=18446744073709551615 "
                                     "chip=9007199254740993\n");
    const Lot lot = readLot(root.string());
    const CampaignChip& chip = lot.tasks[0].campaign.chips.at(0);
    // Stops the test before the model is dereferenced below.
    ASSERT_TRUE(chip.model);
    EXPECT_EQ(chip.model->variation.seed, UINT64_MAX);
    EXPECT_EQ(chip.model->node, 9007199254740993u);
    EXPECT_EQ(lot.tasks[0].chips[0].number, 9007199254740993u);
}

TEST_F(LotFolderTest, TwoTasksClaimingAChipAreNamed) {
    // Task 0 holds chips 0 to 3 and task 1 holds 3 to 6, so the shared chip is kerbit3 in one and
    // kerbit0 in the other. The whole message is compared, including the order of the two claims.
    task(0, 0, 4);
    task(1, 3, 4);
    EXPECT_EQ(refusal(), "chip 3 of the lot '" + root.string() +
                             "' is claimed twice: by 'task-0/kerbit3' and by 'task-1/kerbit0'");
    EXPECT_FALSE(isLotFolder((root / "task-0").string())) << "a campaign is no lot";
}

} // namespace
