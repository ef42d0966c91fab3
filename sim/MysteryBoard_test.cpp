/*
 * Tests the draw, the board file, the simulated chip and the command options of mystery boards.
 * The drawn boards come from small fixed seeds and default parameters, so a failure repeats. The
 * file tests write a board with boardFileText() and feed it, whole or damaged, to
 * parseBoardFile().
 */
#include "MysteryBoard.h"

#include "Candidates.h"
#include "Catalogue.h"
#include "MysteryChip.h"
#include "SimOptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

TEST(MysteryBoard, EachCellKeepsItsClassAndTheDrawRepeats) {
    const MysteryBoard board = drawMysteryBoard(7, 3, {});
    EXPECT_EQ(board.defects, drawMysteryBoard(7, 3, {}).defects);
    // Board number and seed are changed one at a time, so that each is shown to reach the draw on
    // its own.
    EXPECT_NE(board.defects, drawMysteryBoard(7, 4, {}).defects);
    EXPECT_NE(board.defects, drawMysteryBoard(8, 3, {}).defects);
    for (const auto& [place, defect] : board.defects) {
        const auto [circuit, cell] = place;
        // Kept across the loop, as candidateDefects() would otherwise run again for further cells
        // of the same circuit.
        static std::map<int, std::vector<Candidate>> candidates;
        if (!candidates.count(circuit)) {
            candidates[circuit] = candidateDefects(circuit);
        }
        const auto found = std::find_if(candidates[circuit].begin(), candidates[circuit].end(),
                                        [&](const Candidate& c) { return c.name == defect; });
        ASSERT_NE(found, candidates[circuit].end()) << defect;
        EXPECT_EQ(found->defectClass, circuitTable[circuit].cells[cell].defectClass)
            << circuit << " " << cell << " " << defect;
    }
}

TEST(MysteryBoard, ABoardFileGivesBackItsBoard) {
    const MysteryBoard board = drawMysteryBoard(7, 3, {});
    const std::string text = boardFileText(board);
    const MysteryBoard read = parseBoardFile(text);
    EXPECT_EQ(read.board, 3);
    EXPECT_EQ(read.defects, board.defects);
    // The name of the first defect must not stand readable in the file.
    EXPECT_EQ(text.find(board.defects.begin()->second), std::string::npos);
}

TEST(MysteryBoard, ADamagedBoardFileIsRefused) {
    std::string text = boardFileText(drawMysteryBoard(1, 0, {}));
    // The last three characters are two hex digits and the newline. Putting back "0" leaves an odd
    // number of digits, which unhex() refuses; "00" is well-formed but changes the payload's last
    // byte, so it gets as far as the check.
    const struct {
        std::string text;
        const char* message;
    } cases[] = {
        {"", "not a board file (no board, check or data line)"},
        {"hello\n", "'hello' is no line of a board file"},
        {text.substr(0, text.size() - 3) + "0\n", "the data line is damaged"},
        {text.substr(0, text.size() - 3) + "00\n",
         "the board file is damaged (its check does not match)"},
    };
    for (const auto& c : cases) {
        try {
            parseBoardFile(c.text);
            // Reached when nothing was thrown; an exception of another type would escape the catch
            // and fail the test.
            ADD_FAILURE() << c.message;
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

TEST(MysteryBoard, TheChipAnswersWithTheDrawnDefect) {
    // Cell 1 of circuit 11 gets the output stuck at 1 on this board: it reads 1 whatever comes.
    MysteryBoard board;
    board.defects[{11, 1}] = "Q/vdd";
    MysteryChip chip({}, {}, 0, board);
    const Cell& cell = circuitTable[11].cells[1];
    const Cell& reference = circuitTable[11].cells[0];
    // The shift drops bit 0. With input 3 the reference cell gives 0 above that bit, so the 1 read
    // here shows the defect at work.
    EXPECT_EQ(chip.answer(circuitTable[11].block, cell.column, cell.row, 3, false) >> 1, 1);
    EXPECT_EQ(chip.answer(circuitTable[11].block, reference.column, reference.row, 3, false) >> 1,
              0);
}

TEST(MysteryBoard, TheOptionsGoTogetherOrAreRefused) {
    struct Case {
        std::vector<std::string> words;
        const char* error; // "" when accepted
    };
    // A key or an export makes a command unnecessary, while the seed alone still needs one, as the
    // first two cases and the last show.
    const Case cases[] = {
        {{"--mystery", "5", "--mystery-key", "k.csv"}, ""},
        {{"--mystery", "5", "--mystery-export", "3", "b.board", "--mystery-export", "4", "c.board"},
         ""},
        {{"--board-file", "b.board", "--", "true"}, ""},
        {{"--mystery-key", "k.csv"}, "--mystery-key and --mystery-export need --mystery SEED"},
        {{"--mystery", "5", "--board-file", "b", "--", "true"},
         "--mystery and --board-file exclude each other"},
        {{"--mystery", "5", "--model", "functional", "--", "true"},
         "mystery boards need the netlist model"},
        {{"--mystery", "5", "--mystery-export", "300", "b"},
         "--mystery-export expects a board number from 0 to 255 and a file name (got '300\nb')"},
        {{"--mystery", "x", "--", "true"},
         "--mystery expects a number from 0 to 18446744073709551615 (got 'x')"},
        {{"--mystery", "5"}, "no COMMAND given"},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto options = parseSimOptions(c.words, ModelKind::netlist, error);
        EXPECT_EQ(error, c.error) << c.words.front();
        // An accepted line must leave the error empty and yield options; a refused one must do
        // neither.
        EXPECT_EQ(options.has_value(), std::string(c.error).empty());
    }
    std::string error;
    const auto options = parseSimOptions({"--mystery", "5", "--mystery-export", "3", "b.board"},
                                         ModelKind::netlist, error);
    ASSERT_TRUE(options);
    EXPECT_EQ(options->mysteryExports, (std::vector<std::pair<int, std::string>>{{3, "b.board"}}));
}

} // namespace
