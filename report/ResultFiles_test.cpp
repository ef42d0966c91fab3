/*
 * Writes small result files into a scratch folder and reads them back through readResultFiles.
 * resultText() builds files whose summary and coverage line follow from their table, so that a
 * test fails for the mismatch it is about; cases that need a malformed or contradictory file spell
 * out its text by hand. The accepting tests look at the resulting ReportInput, while the refusals
 * are rows of one table, compared by exact message and status.
 */
#include "ResultFiles.h"

#include "PatternSet.h"
#include "ReportError.h"
#include "TstTestFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A result file as defect testing writes it: vectors (inputs and outputs) and table rows.
std::string resultText(const std::vector<std::string>& vectors,
                       const std::vector<std::string>& table) {
    std::string text = ".VECTORS " + std::to_string(vectors.size()) + "\n\n.PATTERNS\n\n";
    for (const std::string& vector : vectors)
        text += vector + "\n";
    // An empty table, or one with rows of no columns, ends the file after its patterns, with no
    // table, summary or coverage section.
    if (table.empty() || table[0].empty())
        return text;
    text += "\n.TABLE\n\n";
    // A column's summary is '1' as soon as one row has a '1' there: X1XXXX and XXXXX1 give X1XXX1.
    std::string summary(table[0].size(), 'X');
    for (const std::string& row : table) {
        text += row + "\n";
        for (size_t c = 0; c < row.size(); ++c)
            if (row[c] == '1')
                summary[c] = '1';
    }
    // The coverage line comes from the same function that readResultFile uses, so the two cannot
    // drift apart in wording or rounding.
    return text + "\n.FAULTS\n\n" + summary + "\n\n.COVERAGE\n\n" +
           coverageLine(summary, static_cast<int32_t>(summary.size()));
}

// Circuit 11 ("NA2"): 9 defects, 6 of them stuck-at.
const std::string nine = resultText({"00H", "11L"}, {"X1XXXXXXX", "XXXXXXXX1"});
const std::string six = resultText({"00H", "11L"}, {"X1XXXX", "XXXXX1"});

TEST(ResultFiles, ReadsBothFilesIntoOneInput) {
    const TstTestFolder folder;
    const ReportInput input =
        readResultFiles(11, false, {folder.write("v.tst", nine), folder.write("i.tst", nine)});
    EXPECT_EQ(input.cells, (std::vector{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(input.inputs, (std::vector<std::string>{"00", "11"}));
    ASSERT_TRUE(input.results[voltage] && input.results[current]);
    // Index 1 is the second column, marked in the first table row, so only the first vector
    // detects it.
    EXPECT_EQ(input.results[voltage]->detected[1], (std::vector<uint8_t>{1, 0}));
    EXPECT_EQ(input.results[voltage]->detected[8], (std::vector<uint8_t>{0, 1}));
    // The output letters come back as digits: H as 1 and L as 0.
    EXPECT_EQ(input.results[voltage]->vectorTexts, (std::vector<std::string>{"001", "110"}));
    // Two of the nine columns are detected, and the line's total is 18, twice the number of
    // columns.
    EXPECT_EQ(input.results[current]->coverageLine, "2 / 18 = 11.111111 %");
}

TEST(ResultFiles, StuckAtColumnsFollowTheSelection) {
    const TstTestFolder folder;
    const ReportInput input = readResultFiles(11, true, {folder.write("v.tst", six), {}});
    // The columns stand for cells that are not consecutive. Index 5 here is cell 9, the same cell
    // as index 8 when all defects are selected.
    EXPECT_EQ(input.cells, (std::vector{2, 4, 5, 7, 8, 9}));
    EXPECT_EQ(input.results[voltage]->detected[5], (std::vector<uint8_t>{0, 1}));
}

TEST(ResultFiles, OpensOnlyCircuitsGiveZeroDefectsWithSaf) {
    const TstTestFolder folder;
    const std::string c12 = resultText({"00H", "11L"}, {});
    const std::string c17 = resultText({"00000LL", "11111LH"}, {});
    // Both methods get the same text, so the comparison of their vectors passes. With no defects
    // selected the missing table is accepted, and the two vectors must still be read.
    for (const auto& [circuit, text] : {std::pair{12, c12}, std::pair{17, c17}}) {
        SCOPED_TRACE(circuit);
        const ReportInput input = readResultFiles(
            circuit, true, {folder.write("v.tst", text), folder.write("i.tst", text)});
        EXPECT_TRUE(input.cells.empty());
        EXPECT_EQ(input.inputs.size(), 2u);
        EXPECT_TRUE(input.results[voltage]->detected.empty());
        EXPECT_FALSE(input.results[voltage]->coverageLine);
    }
}

// One refused reading: the file texts, the circuit and selection they are read for, and the
// message expected.
struct Refusal {
    const char* name;
    int circuit;
    bool saf;
    std::string voltageText;
    std::string currentText; // empty: no current file
    std::string message;     // with FOLDER for the scratch folder
};

TEST(ResultFiles, RefusesWhatDoesNotFit) {
    // A row has to pass the checks that run before the one it is about, so the files with
    // different vectors still have the nine columns of circuit 11. In the NO2 row, input 00 gives
    // 1 for both functions, so the difference first shows at vector 2, where 01 gives 1 in the
    // file and 0 for NO2. In the last row the table marks only column 2 while the summary also
    // claims column 1.
    const Refusal cases[] = {
        {"all defects given, stuck-at expected", 11, true, nine, "",
         "'FOLDER/v.tst': 9 fault table columns, but circuit 11 with --saf tests 6 defects "
         "(without --saf it would fit)"},
        {"stuck-at given, all expected", 11, false, six, "",
         "'FOLDER/v.tst': 6 fault table columns, but circuit 11 tests 9 defects (--saf would fit)"},
        {"another circuit's columns", 0, false, resultText({"0000H"}, {"X1"}), "",
         "'FOLDER/v.tst': 2 fault table columns, but circuit 0 tests 44 defects"},
        {"opens-only circuit with a table", 17, true,
         resultText({"00000LL"}, {std::string(95, 'X')}), "",
         "'FOLDER/v.tst': 95 fault table columns, but circuit 17 with --saf tests 0 defects "
         "(without --saf it would fit)"},
        {"no table", 11, false, resultText({"00H"}, {}), "",
         "'FOLDER/v.tst': no .TABLE section, but circuit 11 tests 9 defects (is it a result of "
         "kerbittest -circuit 11 -all_defects?)"},
        {"vectors of another circuit", 11, false, resultText({"000H"}, {"XXXXXXXXX"}), "",
         "'FOLDER/v.tst': vectors with 3 input and 1 output columns; circuit 11 needs 2 and 1"},
        {"different vector counts", 11, false, nine, resultText({"00H"}, {"XXXXXXXXX"}),
         "'FOLDER/v.tst' and 'FOLDER/i.tst' hold different vectors: 2 and 1 vectors"},
        {"different vectors", 11, false, nine,
         resultText({"00H", "10H"}, {"XXXXXXXXX", "XXXXXXXXX"}),
         "'FOLDER/v.tst' and 'FOLDER/i.tst' hold different vectors: vector 2 is 11 and 10"},
        {"another circuit's function (NA2 as NO2)", 13, false,
         resultText({"00H", "01H"}, {"X1XXXXXXX", "XXXXXXXX1"}), "",
         "'FOLDER/v.tst': the reference outputs are not circuit 13 NO2's: vector 2 01 gives 1, "
         "NO2 gives 0; the function of circuit 11 NA2, 12 NA2 fits"},
        {"reader's error", 11, false, ".VECTORS 1\n.PATTERNS\n0H\n", "",
         "'FOLDER/v.tst':3: Bad input vector"},
        {"an error at the end of the file", 11, false, ".VECTORS 5\n\n.PATTERNS\n\n00H\n11L\n",
         "", "'FOLDER/v.tst': at the end of the file (after line 6): Missing input vectors"},
        {"summary against table", 11, false,
         ".VECTORS 1\n.PATTERNS\n00H\n.TABLE\nX1XXXXXXX\n.FAULTS\n11XXXXXXX\n", "",
         "'FOLDER/v.tst': .FAULTS does not match .TABLE in column 1"},
    };
    for (const Refusal& refusal : cases) {
        SCOPED_TRACE(refusal.name);
        const TstTestFolder folder;
        ResultPaths paths{folder.write("v.tst", refusal.voltageText), {}};
        if (!refusal.currentText.empty())
            paths.current = folder.write("i.tst", refusal.currentText);
        std::string expected = refusal.message;
        // Replaces each occurrence, as messages about two files hold the word twice; 6 is its
        // length. The loop ends only if the folder's own path does not contain the word.
        for (size_t at; (at = expected.find("FOLDER")) != std::string::npos;)
            expected.replace(at, 6, folder.path());
        try {
            readResultFiles(refusal.circuit, refusal.saf, paths);
            ADD_FAILURE() << "accepted";
        } catch (const ReportError& error) {
            EXPECT_EQ(error.what(), expected);
            // Files that do not fit give status 1, apart from the 2 of bad usage.
            EXPECT_EQ(error.status, 1);
        }
    }
}

TEST(ResultFiles, AMissingFileIsNamed) {
    try {
        readResultFiles(11, false, {std::string("/nonexistent/v.tst"), {}});
        ADD_FAILURE() << "accepted";
    } catch (const ReportError& error) {
        // The reason after the colon is the system's text for a missing file, which shows that
        // checkReadable answered before the reader did.
        EXPECT_STREQ(error.what(), "cannot open '/nonexistent/v.tst': No such file or directory");
    }
}

} // namespace
