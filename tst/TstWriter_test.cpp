/*
 * Writes hand-built PatternSets into a test folder and compares the files with the expected text.
 * layoutCases pairs a set with its text for each layout rule, and one loop runs them all. The
 * other tests read a written file back, overwrite the file that was read, and check that an
 * unusable target gives -1. Folder entries are compared as well, which would show a leftover file.
 */
#include "TstWriter.h"

#include "TstReader.h"
#include "TstTestFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Adds a row of NULs after the given ones. When vectorCount covers just the given rows, the writer
// has to stop before it, or an empty line would appear in the file.
CharTable table(const std::vector<std::string>& rows, size_t width) {
    CharTable result;
    for (const std::string& row : rows)
        result.push_back(row);
    result.emplace_back(width, '\0');
    return result;
}

// The set that defect testing of a two-input, one-output circuit leaves for the write-back.
PatternSet defectTestedSet() {
    PatternSet set;
    set.inputCount = 2;
    set.outputCount = 1;
    set.extraCount = 0;
    set.width = 3;
    set.vectorCount = 4;
    set.vectors = table({"001", "011", "101", "110"}, 3);
    set.faultCount = 3;
    set.faultTable = table({"X1X", "XXX", "1XX", "XXX"}, 3);
    set.faultSummary = "11X";
    return set;
}

PatternSet withBlocks(PatternSet set) {
    set.generatorInitialState = "0001";
    set.generatorPolynomial = "1011";
    set.analyzerInitialState = "10";
    set.analyzerPolynomial = "111";
    set.signature = "0110";
    return set;
}

const std::string blocksText =
    "\n\n.GENERATOR\n\n.INITIAL_STATE 0001\n.POLYNOMIAL 1011\n"
    "\n.ANALYZER\n\n.INITIAL_STATE 10\n.POLYNOMIAL 111\n.SIGNATURE 0110\n";

struct LayoutCase {
    const char* name;
    PatternSet set;
    std::string text;
};

std::vector<LayoutCase> layoutCases() {
    std::vector<LayoutCase> cases;
    cases.push_back({"defect testing", defectTestedSet(), defectTestedFile});

    PatternSet blocks = withBlocks(defectTestedSet());
    // The blocks go between the count line and the patterns, so the expected text is the plain
    // file with its first line taken off and put back in front of them.
    cases.push_back({"with both blocks", blocks,
                     ".VECTORS 4\n" + blocksText +
                         std::string(defectTestedFile).substr(std::string(".VECTORS 4\n").size())});

    PatternSet truthTable = withBlocks(defectTestedSet());
    truthTable.faultTable.reset();
    truthTable.faultSummary.reset();
    truthTable.faultCount = 0;
    cases.push_back({"truth table", truthTable,
                     ".VECTORS 4\n" + blocksText + "\n.PATTERNS\n\n00H\n01H\n10H\n11L\n"});

    // The table and summary are present here; the count of 0 alone leaves out all three fault
    // sections.
    PatternSet noDefects = defectTestedSet();
    noDefects.faultCount = 0;
    noDefects.faultTable = table({"", "", "", ""}, 0);
    noDefects.faultSummary = "";
    cases.push_back(
        {"no cell tested", noDefects, ".VECTORS 4\n\n.PATTERNS\n\n00H\n01H\n10H\n11L\n"});

    PatternSet partial = defectTestedSet();
    partial.faultTable.reset();
    partial.faultSummary.reset();
    partial.faultCount = 0;
    partial.generatorPolynomial = "1011"; // no initial state
    partial.analyzerInitialState = "10";
    partial.analyzerPolynomial = "111"; // no signature
    cases.push_back(
        {"partial blocks left out", partial, ".VECTORS 4\n\n.PATTERNS\n\n00H\n01H\n10H\n11L\n"});

    // Adds just an empty initial state to the set above. Being present, it completes the generator
    // block, and its line ends in the space after the keyword. The analyzer block still lacks its
    // signature.
    PatternSet generatorOnly = partial;
    generatorOnly.generatorInitialState = "";
    cases.push_back({"generator with an empty value", generatorOnly,
                     ".VECTORS 4\n\n\n.GENERATOR\n\n.INITIAL_STATE \n.POLYNOMIAL 1011\n"
                     "\n.PATTERNS\n\n00H\n01H\n10H\n11L\n"});

    PatternSet noVectors;
    noVectors.width = -1;
    cases.push_back({"nothing read", noVectors, ".VECTORS 0\n"});

    PatternSet zeroWidth = defectTestedSet();
    zeroWidth.width = 0;
    zeroWidth.faultCount = 0;
    cases.push_back({"no width", zeroWidth, ".VECTORS 4\n"});

    // Width 4 with 1 input and 1 output puts columns 1 and 2 in lower case and column 3 in upper
    // case. The third row stops at its first NUL; its length is passed to std::string because a
    // plain literal would end there.
    PatternSet letters;
    letters.inputCount = 1;
    letters.outputCount = 1;
    letters.width = 4;
    letters.vectorCount = 3;
    letters.vectors = table({"0011", "1?x0", std::string("01\0\0", 4)}, 4);
    cases.push_back({"lower-case columns and other characters", letters,
                     ".VECTORS 3\n\n.PATTERNS\n\n0lhH\n1?xL\n0h\n"});

    // Built without the helper, so there is no spare row: the count line says 4 while just the 2
    // existing rows follow.
    PatternSet fewerRows = defectTestedSet();
    fewerRows.faultCount = 0;
    fewerRows.vectors = CharTable{"001", "011"};
    cases.push_back({"never past the table", fewerRows, ".VECTORS 4\n\n.PATTERNS\n\n00H\n01H\n"});

    // Columns 3 and 4 lie past the width and are dropped. The third row ends at the NUL after its
    // first character, so "10H" becomes "1" in the expected text.
    PatternSet widerRows = defectTestedSet();
    widerRows.vectors = table({"001ab", "011cd", std::string("1\0\0ef", 5), "110gh"}, 5);
    cases.push_back(
        {"rows wider than written", widerRows,
         std::string(defectTestedFile).replace(std::string(defectTestedFile).find("10H"), 3, "1")});
    return cases;
}

TEST(TstWriter, Layout) {
    const TstTestFolder folder;
    for (const LayoutCase& c : layoutCases()) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.file("out.tst");
        ASSERT_EQ(writeTstFile(c.set, path), 0);
        EXPECT_EQ(readWholeFile(path), textMode(c.text));
        // What the write-back reserves before writing.
        EXPECT_EQ(tstFileSize(c.set), c.text.size());
    }
    EXPECT_EQ(folder.entries(), std::set<std::string>{"out.tst"});
}

TEST(TstWriter, WrittenFileReadsBack) {
    const TstTestFolder folder;
    const PatternSet written = withBlocks(defectTestedSet());
    const std::string path = folder.file("round.tst");
    ASSERT_EQ(writeTstFile(written, path), 0);

    PatternSet read = primedPatternSet(2, 1);
    readTstFile(read, path, true);
    EXPECT_EQ(read.vectorCount, written.vectorCount);
    // The file holds H and L where the set holds 1 and 0, so equality means the reader turned the
    // letters back.
    EXPECT_EQ(read.vectors, written.vectors);
    EXPECT_EQ(read.width, written.width);
    EXPECT_EQ(read.generatorInitialState, written.generatorInitialState);
    EXPECT_EQ(read.generatorPolynomial, written.generatorPolynomial);
    EXPECT_EQ(read.analyzerInitialState, written.analyzerInitialState);
    EXPECT_EQ(read.analyzerPolynomial, written.analyzerPolynomial);
    EXPECT_EQ(read.signature, written.signature);

    // Written again, the file is the same byte for byte.
    const std::string again = folder.file("again.tst");
    // Taken from the first set, so the second file's fault sections do not depend on what the
    // reader keeps of them.
    read.faultCount = written.faultCount;
    read.faultTable = written.faultTable;
    read.faultSummary = written.faultSummary;
    ASSERT_EQ(writeTstFile(read, again), 0);
    EXPECT_EQ(readWholeFile(again), readWholeFile(path));
}

TEST(TstWriter, ReplacesTheFileThatWasRead) {
    const TstTestFolder folder;
    // Has no blank lines around .PATTERNS. The expected text below has them, since the writer lays
    // the whole file out anew.
    const std::string path = folder.write("in.tst", ".VECTORS 4\n.PATTERNS\n00L\n01L\n10L\n11L\n");
    PatternSet set = primedPatternSet(2, 1);
    readTstFile(set, path, true);
    (*set.vectors)[3][2] = '0';
    (*set.vectors)[0][2] = '1';
    ASSERT_EQ(writeTstFile(set, path), 0);
    EXPECT_EQ(readWholeFile(path), textMode(".VECTORS 4\n\n.PATTERNS\n\n00H\n01L\n10L\n11L\n"));
    EXPECT_EQ(folder.entries(), std::set<std::string>{"in.tst"});
}

TEST(TstWriter, MissingFolderLeavesNoFile) {
    const TstTestFolder folder;
    EXPECT_EQ(writeTstFile(defectTestedSet(), folder.file("missing/out.tst")), -1);
    EXPECT_TRUE(folder.entries().empty());
}

// The result alone is not enough here: sub has to remain a directory, with no other entry beside
// it.
TEST(TstWriter, FolderAsTargetIsRefused) {
    const TstTestFolder folder;
    std::filesystem::create_directory(folder.file("sub"));
    EXPECT_EQ(writeTstFile(defectTestedSet(), folder.file("sub")), -1);
    EXPECT_TRUE(std::filesystem::is_directory(folder.file("sub")));
    EXPECT_EQ(folder.entries(), std::set<std::string>{"sub"});
}

} // namespace
