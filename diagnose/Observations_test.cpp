/*
 * Checks the readers on small texts whose observed bytes can be worked out by hand. Result files
 * are written to a temporary folder because their readers take a path, while verify output is
 * mostly passed straight in as text. The last test collects refusals and compares whole messages,
 * so a change of wording in the readers shows up here.
 */
#include "Observations.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

// A file in a fresh folder, removed with it.
class TempFile {
  public:
    // The counter gives each object of the process its own folder, which a test that holds three
    // files at once depends on.
    explicit TempFile(const std::string& text) {
        folder_ =
            std::filesystem::temp_directory_path() /
            ("observations-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + std::to_string(counter_++));
        std::filesystem::create_directories(folder_);
        path_ = (folder_ / "run.tst").string();
        // The unnamed stream is destroyed at the end of the statement, which flushes and closes
        // the file before a reader opens it.
        std::ofstream(path_) << text;
    }
    ~TempFile() { std::filesystem::remove_all(folder_); }
    const std::string& path() const { return path_; }

  private:
    static inline int counter_ = 0;
    std::filesystem::path folder_;
    std::string path_;
};

// Runs `read` and gives back the message it was refused with. A read that succeeds gives
// "(accepted)", which matches no expected message, and other exceptions pass through and fail the
// test.
std::string refusal(auto read) {
    try {
        read();
    } catch (const ObservationError& error) {
        return error.message;
    }
    return "(accepted)";
}

TEST(Observations, ATruthTableGivesTheOutputsYZeroFirst) {
    // Circuit 16 has two outputs; the truth table writes Y0 then Y1 behind the inputs.
    const TempFile file(".VECTORS 2\n\n.PATTERNS\n\n00000LH\n11111HL\n");
    const ObservedRun run = readTableRun(file.path(), 16);
    EXPECT_EQ(run.form, RunForm::outputs);
    EXPECT_EQ(run.inputs, (std::vector<uint8_t>{0, 31}));
    // "LH" is Y0 low and Y1 high, so only bit 1 is set; "HL" sets only bit 0.
    EXPECT_EQ(run.observed, (std::vector<uint8_t>{0b10, 0b01}));
}

TEST(Observations, DefectTestingGivesTheCellsColumn) {
    // Circuit 11 with -all_defects: cell K's column is K - 1.
    const TempFile file(".VECTORS 2\n\n.PATTERNS\n\n00H\n11L\n\n.TABLE\n\n"
                        "X1XXXXXXX\nXXXXXXXX1\n\n.FAULTS\n\nX1XXXXXX1\n\n.COVERAGE\n\n"
                        "2 / 18 = 11.111111 %\n");
    const ObservedRun cell2 = readVerdictRun(file.path(), Method::current, 11, 2);
    EXPECT_EQ(cell2.form, RunForm::marks);
    EXPECT_EQ(cell2.method, Method::current);
    EXPECT_EQ(cell2.inputs, (std::vector<uint8_t>{0, 3}));
    // Cell 2 is in column 1, which holds '1' in the first row and 'X' in the second.
    EXPECT_EQ(cell2.observed, (std::vector<uint8_t>{1, 0}));
    // Cell 9 is in column 8, the last, marked in the second row only. The same file is accepted as
    // voltage here, since readMarks takes the method from its caller.
    EXPECT_EQ(readVerdictRun(file.path(), Method::voltage, 11, 9).observed,
              (std::vector<uint8_t>{0, 1}));
}

TEST(Observations, VerifyRowsGiveAVerdictPerOutput) {
    const std::string voltage = "\nReading test patterns ... OK\n4 vector(s) read\n"
                                "Verifying cell C17 [A/B]\n"
                                "runTest:: circuit=16 cell=1 vcount=2 masking=on [0 2]\n"
                                "00000   OK  \tFail\t\t[ ref=00 test=01 ]\n"
                                "00011   Fail\tOK  \t\t[ ref=03 test=01 ]\n";
    const ObservedRun run = parseVerifyOutput("v.txt", voltage, Method::voltage, 16, 1);
    EXPECT_EQ(run.form, RunForm::verdicts);
    EXPECT_EQ(run.inputs, (std::vector<uint8_t>{0, 3}));
    // The first row fails in its second verdict, which is Y0 and so bit 0; the second row fails in
    // Y1, bit 1. The lines about reading and runTest add no vectors.
    EXPECT_EQ(run.observed, (std::vector<uint8_t>{0b01, 0b10}));
    // Under -quiet: the rows alone.
    const ObservedRun current =
        parseVerifyOutput("i.txt", "00000   Fail\t\n11111   Pass\t\n", Method::current, 16, 1);
    // One verdict per row is right for a current run although circuit 16 has two outputs, and
    // "Fail" gives 1.
    EXPECT_EQ(current.observed, (std::vector<uint8_t>{1, 0}));
    EXPECT_TRUE(looksLikeVerifyOutput("00   OK  \t\n"));
    // The reference cell verified against itself.
    EXPECT_EQ(parseVerifyOutput("r.txt", "Verifying cell NA2 [reference]\n00   OK  \t\n",
                                Method::voltage, 11, 0)
                  .observed,
              (std::vector<uint8_t>{0}));
    // The keyword in the first line settles it before the pattern row is reached.
    EXPECT_FALSE(looksLikeVerifyOutput(".VECTORS 1\n\n.PATTERNS\n\n00\n"));
}

TEST(Observations, FilesOfAnotherCircuitOrCellAreRefused) {
    const TempFile nand(".VECTORS 1\n\n.PATTERNS\n\n00H\n");
    // The vectors fit circuit 11, so only the table can be at fault: its 2 columns match neither 9
    // nor 6 as defect marks, and its mere presence rules it out as a truth table.
    const TempFile marks(".VECTORS 1\n\n.PATTERNS\n\n00H\n\n.TABLE\n\nX1\n\n.FAULTS\n\nX1\n\n"
                         ".COVERAGE\n\n1 / 4 = 25.000000 %\n");
    // A row of inputs without outputs, to be caught by the width check.
    const TempFile plain(".VECTORS 1\n\n.PATTERNS\n\n00\n");
    struct Case {
        std::function<void()> read;
        std::string message;
    };
    // The lambdas refer to the files above by reference, so the files must outlive the loop that
    // runs them.
    const Case cases[] = {
        {[&] { readTableRun(nand.path(), 16); },
         nand.path() + ": vectors of 2 inputs and 1 outputs: not a result of circuit 16 (C17, 5 "
                       "inputs, 2 outputs)"},
        {[&] { readVerdictRun(marks.path(), Method::voltage, 11, 1); },
         marks.path() + ": 2 fault table columns, but circuit 11 (NA2, 2 inputs, 1 outputs) has 9 "
                        "defects (6 stuck-at): not a result of this circuit"},
        {[&] { readTableRun(marks.path(), 11); },
         marks.path() + ": holds a fault table: a result of defect testing, to be given as "
                        "--voltage or --current"},
        {[&] { readVerdictRun(nand.path(), Method::voltage, 11, 1); },
         nand.path() + ": no fault table: not a result of defect testing (for a -table result "
                       "use --table)"},
        {[&] { readTableRun(plain.path(), 11); },
         plain.path() + ": vectors of 2 inputs and 0 outputs: not a result of circuit 11 (NA2, 2 "
                        "inputs, 1 outputs)"},
        {[&] { readTableRun("/nonexistent/x.tst", 11); }, "cannot open /nonexistent/x.tst"},
        {[&] {
             // The header names cell 1 of the right circuit while cell 2 is asked for, so the name
             // in brackets is all that differs.
             parseVerifyOutput("v", "Verifying cell NA2 [A/B]\n00   OK  \t\n", Method::voltage, 11,
                               2);
         },
         "v:1: 'Verifying cell NA2 [A/B]' is not a -verify run of cell 2 of circuit 11 (NA2, 2 "
         "inputs, 1 outputs)"},
        {[&] { parseVerifyOutput("v", "000   OK  \t\n", Method::voltage, 11, 2); },
         "v:1: vectors of 3 inputs: not a -verify run of circuit 11 (NA2, 2 inputs, 1 outputs)"},
        {[&] { parseVerifyOutput("v", "00   Pass\t\n", Method::voltage, 11, 2); },
         "v:1: a -verify row of a -bicm run, but given as --voltage"},
        {[&] { parseVerifyOutput("v", "00   OK  \t\n", Method::current, 11, 2); },
         "v:1: a -verify row without -bicm, but given as --current"},
        {[&] { parseVerifyOutput("v", "hello\n", Method::current, 11, 2); },
         "v: no -verify rows in it"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(refusal(c.read), c.message);
    }
}

} // namespace
