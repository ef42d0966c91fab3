/*
 * Runs the three modes end to end through the device library against a fake chip, and compares the
 * console text, the vectors and the number of device reads. A test scripts raw answer bytes per
 * cell, builds its vectors with vectorsOf and calls a mode; when the library reads, the fixture
 * works out from the packets written so far which cell and inputs are meant. In a raw byte bit 0
 * is the pass bit, bit 1 is Y0 and bit 2 is Y1. The verbosity threshold is global, so the fixture
 * resets it around each test.
 */
#include "DefectTesting.h"
#include "TruthTable.h"
#include "Verify.h"

#include "Catalogue.h"
#include "ConsoleCapture.h"
#include "ConsoleLog.h"
#include "FakeKerbitDevice.h"
#include "Options.h"
#include "TestVectors.h"
#include "VectorFit.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using CellAnswer = std::function<uint8_t(uint8_t input)>;

// NAND of the two inputs in bit 1, pass bit set.
uint8_t nandAnswer(uint8_t input) {
    // Inputs 0 to 2 give 0x03, output 1 with pass; input 3 gives 0x01, output 0 with pass.
    return static_cast<uint8_t>(((input & 3) == 3 ? 0x00 : 0x02) | 0x01);
}

// A chip behind the fake device: each cell, by column and row, answers each input byte.
class RunModesTest : public testing::Test {
  protected:
    // The device must be open before a mode runs, since the modes use device.handle directly. The
    // read callback captures this, so it sees answers that a test scripts later.
    void SetUp() override {
        resetOptionState();
        ASSERT_EQ(kerbitOpen(&device.handle, "Kerbit0"), KERBIT_OK);
        fake.answerReads([this](KerbitHandle, uint32_t length) { return answer(length); });
    }
    void TearDown() override {
        kerbitClose(device.handle);
        resetOptionState();
    }

    // Answers of cell `cell` of `circuit`; cells without answers give `standard`.
    void answerFor(int circuit, int cell, CellAnswer answer) {
        // The fake sees addresses and not cell numbers, so answers are filed under the cell's
        // column and row from the circuit table. The block is not part of the key.
        const Cell& c = circuitTable[circuit].cells[cell];
        cells[{c.column, c.row}] = std::move(answer);
    }

    // Vectors of the circuit's input columns, fitted as a run fits them.
    static PatternSet vectorsOf(int circuit, const std::vector<std::string>& inputs) {
        // The text width comes from the first entry, so inputs must not be empty.
        PatternSet set =
            readSet(circuitTable[circuit].inputCount, static_cast<int>(inputs.front().size()),
                    circuitTable[circuit].outputCount, inputs);
        return fitVectorsToCircuit(set, circuit);
    }

    // CB1 (four inputs, two outputs): cell 1 differs from the reference in Y0 and the pass bit
    // for input 0x07.
    void scriptCb1() {
        // The two low input bits become Y1 and Y0 above a set pass bit: input 0x07 gives 3 << 1 |
        // 1 = 0x07. Cell 1 answers 0x04 there, which keeps Y1 and clears Y0 and the pass bit.
        const CellAnswer reference = [](uint8_t input) {
            return static_cast<uint8_t>(((input & 3) << 1) | 1);
        };
        answerFor(15, 0, reference);
        // The reference is captured by copy because the stored answer outlives this function.
        answerFor(15, 1, [reference](uint8_t input) {
            return input == 0x07 ? uint8_t{0x04} : reference(input);
        });
    }

    // NA2 cell 2 (A/gnd): output stuck at 1; pass bit lost for input 0x01.
    void scriptNa2() {
        // The two faults show for different vectors: the output differs from the reference for
        // input 3, the pass bit for input 1. A test can therefore tell whether a mode compared
        // voltages or the pass bit.
        answerFor(11, 0, nandAnswer);
        answerFor(11, 2,
                  [](uint8_t input) { return input == 0x01 ? uint8_t{0x02} : uint8_t{0x03}; });
    }

    FakeKerbitDevice fake{{"/dev/kerbit0"}};
    DeviceEntry device;
    // The default answer is pass with the outputs at 0. Tests replace it to give unscripted cells,
    // the reference included, another behaviour.
    CellAnswer standard = [](uint8_t) { return uint8_t{0x01}; };

  private:
    std::vector<uint8_t> answer(uint32_t length) {
        // The exchange just written: the last row, column and input packets.
        uint8_t row = 0, column = 0;
        std::vector<uint8_t> inputs;
        // The scan covers the whole write history and lets later packets overwrite earlier ones,
        // so the values left belong to the latest exchange. The first byte tells row, column and
        // input packets apart; other packets are passed over.
        for (const std::vector<uint8_t>& packet : fake.writes()) {
            if (packet.size() == 2 && packet[0] == 0x00)
                row = packet[1];
            else if (packet.size() == 2 && packet[0] == 0x10)
                column = packet[1];
            else if (!packet.empty() && packet[0] == 0x20)
                inputs.assign(packet.begin() + 1, packet.end());
        }
        // Looked up at read time, so a change to standard or cells takes effect from the next
        // read.
        const auto found = cells.find({column, row});
        const CellAnswer& cell = found != cells.end() ? found->second : standard;
        std::vector<uint8_t> bytes;
        // Stops at the shorter of the requested length and the inputs sent, so no answer is made
        // up for a vector that was not written.
        for (uint32_t i = 0; i < length && i < inputs.size(); ++i)
            bytes.push_back(cell(inputs[i]));
        return bytes;
    }

    std::map<std::pair<uint8_t, uint8_t>, CellAnswer> cells;
};

// --- truth table ------------------------------------------------------------------------

TEST_F(RunModesTest, TruthTableMarksDifferencesAndWritesMeasuredOutputsY0First) {
    scriptCb1();
    PatternSet set = vectorsOf(15, {"0000", "0111", "1010", "1111"});
    bool ok = false;
    const CapturedConsole console =
        captureConsole([&] { ok = printTruthTable(device, 15, 1, false, set); });
    ASSERT_TRUE(ok);
    // For 0111 the cell answers 0x04 against the reference's 0x07, so Y0 is 0 instead of 1 and
    // gets the star; the lost pass bit shows in the status and is not starred. The In column is
    // octal: 1010 prints as 12 and 1111 as 17. This mode runs the tested cell before the
    // reference.
    EXPECT_EQ(console.out,
              "Printing truth table for CB1 [I1/gnd] cell (inps: 4, outs: 2)\n"
              "runTest:: circuit=15 cell=1 vcount=4 masking=off [0 4]\n"
              "runTest:: circuit=15 cell=0 vcount=4 masking=off [0 4]\n"
              "DCBA  In  Y1  Y0       \t  Chip status\n"
              "0000 [00] 0   0     \t| BICM output : pass,  CUT out0 : fail,  CUT out1 fail\n"
              "0111 [07] 1   0*    \t| BICM output : fail,  CUT out0 : fail,  CUT out1 pass\n"
              "1010 [12] 1   0     \t| BICM output : pass,  CUT out0 : fail,  CUT out1 pass\n"
              "1111 [17] 1   1     \t| BICM output : pass,  CUT out0 : pass,  CUT out1 pass\n");
    EXPECT_EQ(console.err, "");
    // Outputs are appended Y0 first, the reverse of the printed columns: 0111 prints Y1 Y0 as 1 0
    // and is stored as 011101.
    EXPECT_EQ(vectorTexts(set), (std::vector<std::string>{"000000", "011101", "101001", "111111"}));
}

TEST_F(RunModesTest, QuietTruthTableWithBicmKeepsOnlyTheData) {
    scriptCb1();
    verbosityThreshold = 1;
    PatternSet set = vectorsOf(15, {"0000", "0111"});
    const CapturedConsole console =
        captureConsole([&] { printTruthTable(device, 15, 1, true, set); });
    // A threshold of 1 removes the title, the exchange lines, the In column and the chip status.
    // The BICM column comes from bit 0 of the tested cell's raw byte, so 0x04 reads Fail.
    EXPECT_EQ(console.out, "DCBA Y1  Y0  BICM\n"
                           "0000 0   0   Pass\n"
                           "0111 1   0*  Fail\n");
    // The measured outputs are written with -bicm all the same.
    EXPECT_EQ(vectorTexts(set), (std::vector<std::string>{"000000", "011101"}));
}

TEST_F(RunModesTest, TruthTableOfTheReferenceCellRunsOnceAndMarksNothing) {
    // Input 3 clears both the output and the pass bit, so both rows of the status text are
    // exercised without a star.
    answerFor(11, 0, [](uint8_t input) { return input == 3 ? uint8_t{0x00} : uint8_t{0x03}; });
    PatternSet set = vectorsOf(11, {"00", "11"});
    const CapturedConsole console =
        captureConsole([&] { printTruthTable(device, 11, 0, false, set); });
    EXPECT_EQ(console.out,
              "Printing truth table for NA2 [reference] cell (inps: 2, outs: 1)\n"
              "runTest:: circuit=11 cell=0 vcount=2 masking=off [0 2]\n"
              "BA  In  Y0       \t  Chip status\n"
              "00 [00] 1     \t| BICM output : pass,  CUT out0 : pass,  CUT out1 fail\n"
              "11 [03] 0     \t| BICM output : fail,  CUT out0 : fail,  CUT out1 fail\n");
    // Cell 0 is its own reference, so a second exchange would bring nothing new; two vectors fit
    // in one chunk and make one read.
    EXPECT_EQ(fake.reads().size(), 1u);
    EXPECT_EQ(vectorTexts(set), (std::vector<std::string>{"001", "110"}));
}

// --- verify -------------------------------------------------------------------------------

TEST_F(RunModesTest, VerifyComparesEachOutputOrThePassBit) {
    struct Case {
        bool bicm;
        bool quiet;
        const char* out;
    };
    // In voltage mode vector 11 fails, as the reference gives 0 and the stuck cell 1. In bicm mode
    // vector 01 fails, as the cell's 0x02 has bit 0 clear. The bracketed values are the masked
    // bytes, and the quiet run drops them together with the headings.
    const Case cases[] = {
        {false, false,
         "Verifying cell NA2 [A/gnd]\n"
         "runTest:: circuit=11 cell=0 vcount=4 masking=on [0 4]\n"
         "runTest:: circuit=11 cell=2 vcount=4 masking=on [0 4]\n"
         "00   OK  \t\t[ ref=01 test=01 ]\n"
         "01   OK  \t\t[ ref=01 test=01 ]\n"
         "10   OK  \t\t[ ref=01 test=01 ]\n"
         "11   Fail\t\t[ ref=00 test=01 ]\n"},
        {true, false,
         "Verifying cell NA2 [A/gnd]\n"
         "runTest:: circuit=11 cell=0 vcount=4 masking=on [0 4]\n"
         "runTest:: circuit=11 cell=2 vcount=4 masking=on [0 4]\n"
         "00   Pass\t\t[ ref=01 test=01 ]\n"
         "01   Fail\t\t[ ref=01 test=00 ]\n"
         "10   Pass\t\t[ ref=01 test=01 ]\n"
         "11   Pass\t\t[ ref=01 test=01 ]\n"},
        {false, true, "00   OK  \t\n01   OK  \t\n10   OK  \t\n11   Fail\t\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.bicm ? "bicm" : "voltage") + (c.quiet ? " quiet" : ""));
        // The threshold set by a quiet case outlives its iteration, so it is reset before the next
        // one.
        resetOptionState();
        if (c.quiet)
            verbosityThreshold = 1;
        scriptNa2();
        PatternSet set = vectorsOf(11, {"00", "01", "10", "11"});
        const std::vector<std::string> before = vectorTexts(set);
        bool ok = false;
        const CapturedConsole console =
            captureConsole([&] { ok = verifyCell(device, 11, 2, c.bicm, set); });
        EXPECT_TRUE(ok);
        EXPECT_EQ(console.out, c.out);
        EXPECT_EQ(vectorTexts(set), before); // nothing is written into the vectors
    }
}

TEST_F(RunModesTest, VerifyOfATwoOutputCircuitGivesOneVerdictPerOutputY1First) {
    // Masked, the reference's 0x07 becomes 3 and the cell's 0x03 becomes 1. Bit 1 differs and bit
    // 0 agrees, so the Y1 verdict printed first is Fail and the Y0 verdict after it is OK.
    answerFor(16, 0, [](uint8_t) { return uint8_t{0x07}; });
    answerFor(16, 3, [](uint8_t) { return uint8_t{0x03}; }); // Y1 lost
    PatternSet set = vectorsOf(16, {"10101"});
    verbosityThreshold = 1;
    const CapturedConsole console = captureConsole([&] { verifyCell(device, 16, 3, false, set); });
    EXPECT_EQ(console.out, "10101   Fail\tOK  \t\n");
}

// --- defect testing -----------------------------------------------------------------------

TEST_F(RunModesTest, DefectTestingFillsTheFaultTableAndWritesReferenceOutputs) {
    scriptNa2();
    // The seven cells without a script follow the reference function, so cells 2 and 5 alone can
    // be detected.
    standard = nandAnswer;
    answerFor(11, 5, [](uint8_t) { return uint8_t{0x03}; }); // B/gnd
    PatternSet set = vectorsOf(11, {"00", "01", "10", "11"});
    bool ok = false;
    const CapturedConsole console =
        captureConsole([&] { ok = testDefects(device, 11, 7, false, set); });
    ASSERT_TRUE(ok);
    std::string expected = "Performing defect testing of circuit NA2 : NAND( A, B )\n"
                           "Running reference test\n"
                           "runTest:: circuit=11 cell=0 vcount=4 masking=on [0 4]\n"
                           "Reference done\n";
    // The number in brackets is cell minus 1, which is also the cell's column in the fault table.
    for (int cell = 1; cell <= 9; ++cell)
        expected += "Running defect testing for cell " + std::to_string(cell) + " [" +
                    std::to_string(cell - 1) +
                    "]\nrunTest:: circuit=11 cell=" + std::to_string(cell) +
                    " vcount=4 masking=on [0 4]\n";
    EXPECT_EQ(console.out, expected);
    EXPECT_EQ(set.faultCount, 9);
    ASSERT_TRUE(set.faultTable);
    // Rows are vectors and columns are cells 1 to 9. Both stuck outputs differ from NAND for 11
    // alone, which puts a 1 in columns 1 and 4 of the last row. Cell 2's lost pass bit for 01
    // leaves an X, because this run compares voltages.
    const std::vector<std::string> table = {"XXXXXXXXX", "XXXXXXXXX", "XXXXXXXXX", "X1XX1XXXX"};
    // Compares the first nine columns, one per fault, and leaves the width of the table open.
    for (size_t k = 0; k < table.size(); ++k)
        EXPECT_EQ((*set.faultTable)[k].substr(0, 9), table[k]) << k;
    EXPECT_EQ(set.faultSummary, "X1XX1XXXX");
    // The appended digit is the reference's NAND output, not the answer of a faulty cell.
    EXPECT_EQ(vectorTexts(set), (std::vector<std::string>{"001", "011", "101", "110"}));
}

TEST_F(RunModesTest, DefectTestingWritesTwoOutputsY1FirstAndTestsOnlyTheMaskedCells) {
    // C17 with shorts: a reference answer of 0x05 (Y1 = 1, Y0 = 0) is written as 10.
    standard = [](uint8_t) { return uint8_t{0x05}; };
    PatternSet set = vectorsOf(16, {"00000", "11111"});
    verbosityThreshold = 1;
    const CapturedConsole console = captureConsole([&] { testDefects(device, 16, 1, false, set); });
    EXPECT_EQ(console.out, "");
    EXPECT_EQ(set.faultCount, selectedCellCount(16, 1));
    // One read for the reference and one for each selected cell, since two vectors fit in a single
    // chunk.
    EXPECT_EQ(fake.reads().size(), static_cast<size_t>(1 + selectedCellCount(16, 1)));
    // The cells answer exactly as the reference does, so no fault is detected and the summary
    // holds nothing but X.
    EXPECT_EQ(set.faultSummary, std::string(static_cast<size_t>(set.faultCount), 'X'));
    // 0x05 >> 1 & 3 is 2, written as 10 with Y1 first. The truth table mode would store the same
    // answer as 01.
    EXPECT_EQ(vectorTexts(set), (std::vector<std::string>{"0000010", "1111110"}));
}

TEST_F(RunModesTest, DefectTestingWithoutSelectedCellsStillWritesTheReferenceOutputs) {
    standard = nandAnswer;
    // Mask 1 selects no cell of circuit 12, so the single read is the reference run. Its outputs
    // must still reach the vectors, as the caller writes the set back after a successful run.
    PatternSet set = vectorsOf(12, {"01", "11"});
    captureConsole([&] { EXPECT_TRUE(testDefects(device, 12, 1, false, set)); });
    EXPECT_EQ(set.faultCount, 0);
    EXPECT_EQ(fake.reads().size(), 1u);
    EXPECT_EQ(vectorTexts(set), (std::vector<std::string>{"011", "110"}));
}

TEST_F(RunModesTest, EveryModeStopsAtAFailedRead) {
    // Each exchange of two vectors is five packets; the second exchange fails at once.
    using Mode = std::function<bool(PatternSet&)>;
    // Cell 2 is not the reference, so each of these modes needs a second exchange and meets the
    // failure.
    const std::pair<const char*, Mode> modes[] = {
        {"truth table", [this](PatternSet& s) { return printTruthTable(device, 11, 2, false, s); }},
        {"verify", [this](PatternSet& s) { return verifyCell(device, 11, 2, false, s); }},
        {"defect testing", [this](PatternSet& s) { return testDefects(device, 11, 7, false, s); }},
    };
    for (const auto& [title, mode] : modes) {
        SCOPED_TRACE(title);
        // Packets from opening the device and from the previous mode are dropped, so that the
        // packet and read counts below start from zero.
        fake.clearEvents();
        // The sixth packet is the first one of the second exchange. The setters only store their
        // values, so the failed write surfaces in kerbitGetOutput and ends the run instead of
        // skipping a chunk.
        fake.failWrite(6);
        PatternSet set = vectorsOf(11, {"00", "11"});
        const std::vector<std::string> before = vectorTexts(set);
        bool ok = true;
        const CapturedConsole console = captureConsole([&] { ok = mode(set); });
        EXPECT_FALSE(ok);
        // The last 33 characters are the message with its own newline, followed by the newline
        // with which runTest ends its line.
        EXPECT_EQ(console.out.substr(console.out.size() - 33),
                  "runTest::kerbitGetOutput failed\n\n");
        EXPECT_EQ(fake.reads().size(), 1u);
        // The first exchange succeeded, yet none of its answers may be left in the vectors.
        EXPECT_EQ(vectorTexts(set), before);
    }
}

} // namespace
