/*
 * Runs the TST reader on small texts and real files and compares the set, the printed output and
 * the error with expected values. Table cases go through readEveryWay, which rewrites the line
 * ends, primes a set, captures standard output and hands a ReadOutcome to the test's own check.
 * Other tests call the readers directly for block borders, the line bound, failing files and
 * partial results, and a few exercise the line and message helpers alone. A read changes counts
 * and width in place, so no set is read into twice.
 */
#include "TstReader.h"

#include "LineReader.h"
#include "TstDiagnostics.h"
#include "TstError.h"
#include "TstTestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

// Fixtures are written with LF; each case also runs with CR LF and with CR.
const std::vector<std::string> lineEnds = {"\n", "\r\n", "\r"};

// Replaces each '\n' and copies all else, so "a\n\nb" with "\r\n" becomes "a\r\n\r\nb". The number
// of lines stays the same, which lets one expected line number serve every line end.
std::string withLineEnds(const std::string& text, const std::string& end) {
    std::string out;
    for (char c : text)
        if (c == '\n')
            out += end;
        else
            out += c;
    return out;
}

// Every case is read from memory and from a file.
enum class Source { text, file };

// The folder is used for Source::file only; the text is written there just before the read and
// must still exist while it runs.
PatternSet& readFrom(Source source, PatternSet& set, const std::string& text, bool quiet,
                     const TstTestFolder& folder) {
    if (source == Source::text)
        return readTstText(set, text, quiet);
    return readTstFile(set, folder.write("case.tst", text), quiet);
}

// `end` is an index into lineEnds, so endNames must keep the same order and length. For example,
// ("empty file", 1, Source::file) gives "empty file [CR LF, file]".
std::string describe(const char* name, size_t end, Source source) {
    static const char* endNames[] = {"LF", "CR LF", "CR"};
    return std::string(name) + " [" + endNames[end] +
           (source == Source::text ? ", text]" : ", file]");
}

// What one read left: the set, what it printed, and its error when it failed.
struct ReadOutcome {
    // Filled in place, so after a failure it still shows what was stored before the error.
    PatternSet set;
    std::string printed;
    // Empty when the read succeeded; checks must test it before looking inside.
    std::optional<TstError> error;
};

// Reads the text with every line end, from memory and from a file, and checks each outcome.
template <class Check>
void readEveryWay(const char* name, const char* text, int32_t inputs, int32_t outputs,
                  Check check) {
    // One folder serves all six reads of a case: three line ends, each from two sources.
    const TstTestFolder folder;
    for (size_t end = 0; end < lineEnds.size(); ++end)
        for (Source source : {Source::text, Source::file}) {
            // Adds the case, line end and source to any failure reported until this round of the
            // loop ends, including those from inside `check`.
            SCOPED_TRACE(describe(name, end, source));
            // A new set for each round: a set already read into would carry its learnt width and
            // input count into the next round and change what is accepted.
            ReadOutcome read{primedPatternSet(inputs, outputs), {}, {}};
            // The capture opens before the try block and closes after the catch, so it ends on
            // both paths. GoogleTest allows only one capture of standard output at a time.
            testing::internal::CaptureStdout();
            try {
                readFrom(source, read.set, withLineEnds(text, lineEnds[end]), false, folder);
            } catch (const TstError& error) {
                // Copied, because the caught exception is gone once the handler ends.
                read.error = error;
            }
            read.printed = testing::internal::GetCapturedStdout();
            // Runs after the capture has closed, so failure messages are not swallowed by it. A
            // failed ASSERT inside `check` leaves only that call, and the remaining line ends and
            // sources are still tried.
            check(read);
        }
}

// One text that must be refused, with the circuit's counts to prime the set and the error
// expected.
struct ErrorCase {
    const char* name;
    const char* text;
    int32_t inputs;
    int32_t outputs;
    // Without the closing "!", but with the blank that some messages carry before it: "Conversion
    // error " is printed as "Conversion error !".
    const char* message;
    // Counted from 1. At the end of the file it is the number of the piece after the last line
    // end: ".VECTORS 3\n" fails at 2. Without a final line end, the last line and the end share a
    // number, so four lines give 4 rather than 5.
    int line;
};

// The count decides how a surplus line is seen. With ".VECTORS 2" the section closes after two
// vectors, so a third is an unknown keyword; with ".VECTORS 3" it is still open after two, so
// ".TABLE" is a bad vector. The input count may grow but not fall: after "010H" (3 inputs) and
// "0101" (4), another "010H" is refused.
const ErrorCase errorCases[] = {
    {"no keyword", "hello\n", 2, 1, "Unknown keyword", 1},
    {"lower-case keyword", "\n.vectors 4\n", 2, 1, "Unknown keyword", 2},
    {"high byte is no white space", "\xa0.VECTORS 1\n", 2, 1, "Unknown keyword", 1},
    {"more vector lines than declared", ".VECTORS 2\n.PATTERNS\n00H\n01H\n10H\n", 2, 1,
     "Unknown keyword", 5},
    {"second vector without a count", ".PATTERNS\n00H\n\n01H\n", 2, 1, "Unknown keyword", 4},
    {"count without number", ".VECTORS\n", 2, 1, "Conversion error ", 1},
    {"count with a word", "\n\n.VECTORS abc\n", 2, 1, "Conversion error ", 3},
    {"count beyond 32 bits", ".VECTORS 99999999999\n", 2, 1, "Conversion error ", 1},
    {"count glued to the keyword", ".VECTORS5\n", 2, 1, "Conversion error ", 1},
    {"negative count", ".VECTORS -1\n", 2, 1, "Negative vector count", 1},
    {"bad initial state", ".INITIAL_STATE 0120\n", 2, 1, "Bad initial state polynomial ", 1},
    {"bad polynomial on line 7",
     ".VECTORS 1\n\n.GENERATOR\n\n.INITIAL_STATE 01\n\n.POLYNOMIAL 1x\n", 2, 1,
     "Bad feedback polynomial ", 7},
    {"two blanks before the bits", ".POLYNOMIAL  1011\n", 2, 1, "Bad feedback polynomial ", 1},
    {"bad signature", ".ANALYZER\n.SIGNATURE 10a\n", 2, 1, "Bad signature ", 2},
    {"keyword taken as a vector", ".VECTORS 3\n.PATTERNS\n00H\n01H\n.TABLE\n", 2, 1,
     "Bad input vector", 5},
    {"too few inputs for the circuit", ".VECTORS 2\n.PATTERNS\n01H\n", 3, 1, "Bad input vector", 3},
    {"width differs", ".VECTORS 2\n.PATTERNS\n010H\n0110H\n", 3, 1, "Bad input vector", 4},
    {"vector without outputs among others", ".VECTORS 2\n.PATTERNS\n010H\n010\n", 3, 1,
     "Bad input vector", 4},
    {"input run shorter than the one before", ".VECTORS 3\n.PATTERNS\n010H\n0101\n010H\n", 3, 1,
     "Bad input vector", 5},
    {"file ends inside the vectors", ".VECTORS 4\n.PATTERNS\n00\n01\n", 2, 1,
     "Missing input vectors", 5},
    {"last line without line end", ".VECTORS 4\n.PATTERNS\n00\n01", 2, 1, "Missing input vectors",
     4},
    {"count without vectors", ".VECTORS 3\n", 2, 1, "Missing input vectors", 2},
    {"count without vectors before a table", ".VECTORS 2\n\n.TABLE\nX\n", 2, 1,
     "Missing input vectors", 3},
    {"huge count, two vectors", ".VECTORS 2000000000\n.PATTERNS\n00H\n01H\n", 2, 1,
     "Missing input vectors", 5},
    {"second section cut short", ".VECTORS 2\n.PATTERNS\n00H\n01H\n.PATTERNS\n11L\n", 2, 1,
     "Missing input vectors", 7},
    {"count after the vectors", ".VECTORS 1\n.PATTERNS\n00H\n.VECTORS 1\n", 2, 1,
     "Vector count after input vectors", 4},
    {"keyword line inside an open section", ".PATTERNS\n.VECTORS 1\n", 2, 1, "Bad input vector", 2},
    {"count after vectors without one", ".PATTERNS\n00H\n.VECTORS 1\n", 2, 1,
     "Vector count after input vectors", 3},
};

// Each case must give the same text, line and status whatever its line ends and source.
TEST(TstReader, ContentErrorsCarryTheirLine) {
    for (const ErrorCase& c : errorCases)
        readEveryWay(c.name, c.text, c.inputs, c.outputs, [&](const ReadOutcome& read) {
            // ASSERT rather than EXPECT, since the lines below look inside the error.
            ASSERT_TRUE(read.error) << "read succeeded";
            // Only the progress line, without its OK, comes before the message.
            EXPECT_EQ(read.printed, "\nReading test patterns ... ");
            EXPECT_EQ(read.error->text,
                      "\nError at line " + std::to_string(c.line) + ": " + c.message + "!\n");
            // The number is kept in the error as well as in its text, and both must agree.
            EXPECT_EQ(read.error->line, c.line);
            EXPECT_EQ(read.error->status, 14);
            EXPECT_TRUE(read.error->onStandardError);
        });
}

// The count's own rule: blanks and a sign before the digits, anything after them ignored, and
// a value within 32 bits. A count read right and not met by vectors is "Missing input vectors".
TEST(TstReader, VectorCountTakesBlanksSignAndTrailingText) {
    struct CountCase {
        const char* count;
        const char* error; // nullptr: read as 0 and met
    };
    // Digits are taken up to the first other character: "0x1f" is 0 and "1 2" is 1. The digits
    // must follow the sign directly, so "+ 1" fails. Both ends of the 32-bit range convert, which
    // is why -2147483648 is reported as negative while -2147483649 is a conversion error.
    const CountCase cases[] = {
        {"0", nullptr},
        {"+0", nullptr},
        {"-0", nullptr},
        {"\t0", nullptr},
        {"  0", nullptr},
        {"0000 vectors", nullptr},
        {"0x1f", nullptr},
        {"1 2", "Missing input vectors"},
        {"2147483647", "Missing input vectors"},
        {"2147483648", "Conversion error "},
        {"-2147483648", "Negative vector count"},
        {"-2147483649", "Conversion error "},
        {"-", "Conversion error "},
        {"+ 1", "Conversion error "},
        {"x1", "Conversion error "},
    };
    for (const CountCase& c : cases) {
        SCOPED_TRACE(std::string("'") + c.count + "'");
        PatternSet set = primedPatternSet(2, 1);
        // The text has no vectors at all, so 0 is the only count that can be met.
        const std::string text = std::string(".VECTORS ") + c.count + "\n";
        testing::internal::CaptureStdout();
        std::optional<TstError> error;
        try {
            readTstText(set, text, true);
        } catch (const TstError& thrown) {
            error = thrown;
        }
        testing::internal::GetCapturedStdout();
        if (c.error == nullptr) {
            // The message after << is evaluated only when the expectation fails, which is when
            // `error` holds a value.
            EXPECT_FALSE(error) << error->text;
            EXPECT_EQ(set.vectorCount, 0);
        } else {
            ASSERT_TRUE(error);
            // Only the end of the text is compared, as the line number is not the subject here.
            // The leading ": " makes the whole message match, not just its last words.
            EXPECT_TRUE(error->text.ends_with(std::string(": ") + c.error + "!\n")) << error->text;
        }
    }
}

// One text that must be read, with the counts given to the set and the state expected afterwards.
struct ReadCase {
    const char* name;
    const char* text;
    int32_t inputs;
    int32_t outputs;
    // The declared count, not the number of rows: a file with one vector and no ".VECTORS" line
    // has 0 here and one row.
    int32_t vectorCount;
    std::vector<std::string> rows; // the vectors read; absent table when empty
    // Stays -1 when no vector line was read.
    int32_t width;
    // The counts after the read, which the vectors may have raised above the primed values.
    int32_t inputCount;
    int32_t outputCount;
};

// Leading digits count as inputs: "0101" after "010H" keeps width 4 but raises the inputs from 3
// to 4. The upper-case run gives the outputs: "0LHH" raises them from 1 to 3, while "01Hx" with 2
// outputs known has a run of only one and stays as written. Lower-case letters are converted but
// not counted, so "01hlH" becomes "01101" with the output count still 1.
const ReadCase readCases[] = {
    {"empty file", "", 2, 1, 0, {}, -1, 2, 1},
    {"blank and white-space lines only", "\n \t\n\v\f\n\n", 2, 1, 0, {}, -1, 2, 1},
    {"file written by the tool", defectTestedFile, 2, 1, 4, {"001", "011", "101", "110"}, 3, 2, 1},
    {"stops at FAULTS",
     ".VECTORS 1\n.PATTERNS\n00H\n.FAULTS\nnot read\n",
     2,
     1,
     1,
     {"001"},
     3,
     2,
     1},
    {"stops at COVERAGE",
     ".VECTORS 1\n.PATTERNS\n00H\n.COVERAGE\n.VECTORS x\n",
     2,
     1,
     1,
     {"001"},
     3,
     2,
     1},
    {"white space around lines",
     "  .VECTORS 2 \t\n\t.PATTERNS\n  00H  \n \t \n\n01L\t\n\v.TABLE\f\n",
     2,
     1,
     2,
     {"001", "010"},
     3,
     2,
     1},
    {"three inputs, one output", ".VECTORS 1\n.PATTERNS\n010H\n", 3, 1, 1, {"0101"}, 4, 3, 1},
    {"longer input run, same length",
     ".VECTORS 2\n.PATTERNS\n010H\n0101\n",
     3,
     1,
     2,
     {"0101", "0101"},
     4,
     4,
     1},
    {"upper-case run too short", ".VECTORS 1\n.PATTERNS\n01Hx\n", 2, 2, 1, {"01Hx"}, 4, 2, 2},
    {"lower- and upper-case outputs",
     ".VECTORS 2\n.PATTERNS\n01hlH\n10lhL\n",
     2,
     1,
     2,
     {"01101", "10010"},
     5,
     2,
     1},
    {"outputs not known before",
     ".VECTORS 2\n.PATTERNS\n01HL\n10LH\n",
     -1,
     -1,
     2,
     {"0110", "1001"},
     4,
     2,
     2},
    {"longer run of outputs", ".VECTORS 1\n.PATTERNS\n0LHH\n", 1, 1, 1, {"0011"}, 4, 1, 3},
    {"characters after the outputs stay",
     ".VECTORS 1\n.PATTERNS\n01H?L\n",
     2,
     1,
     1,
     {"011?L"},
     5,
     2,
     1},
    {"outputs written as digits count as inputs",
     ".VECTORS 1\n.PATTERNS\n011\n",
     2,
     1,
     1,
     {"011"},
     3,
     3,
     1},
    {"patterns before any count", ".PATTERNS\n00H\n", 2, 1, 0, {"001"}, 3, 2, 1},
    {"count of zero", ".VECTORS 0\n.PATTERNS\n00H\n.TABLE\n", 2, 1, 0, {"001"}, 3, 2, 1},
    {"count of zero, no vector", ".VECTORS 0\n.PATTERNS\n", 2, 1, 0, {}, -1, 2, 1},
    {"count followed by words",
     ".VECTORS 5 vectors\n.PATTERNS\n0H\n1L\n0H\n1L\n0H\n",
     1,
     1,
     5,
     {"01", "10", "01", "10", "01"},
     2,
     1,
     1},
    {"count with sign and blanks",
     ".VECTORS  +2\n.PATTERNS\n0H\n1L\n",
     1,
     1,
     2,
     {"01", "10"},
     2,
     1,
     1},
    {"any separator after the keyword", ".VECTORS:1\n.PATTERNS\n0H\n", 1, 1, 1, {"01"}, 2, 1, 1},
    {"second section overwrites",
     ".VECTORS 2\n.PATTERNS\n00H\n01H\n.PATTERNS\n11L\n10L\n",
     2,
     1,
     2,
     {"110", "100"},
     3,
     2,
     1},
};

// Compares every count and every row, including the empty row behind the vectors.
TEST(TstReader, ReadsVectorsAndCounts) {
    for (const ReadCase& c : readCases)
        readEveryWay(c.name, c.text, c.inputs, c.outputs, [&](const ReadOutcome& read) {
            // Ends the check on failure, because the table and counts of a broken-off read mean
            // little.
            ASSERT_FALSE(read.error) << "read failed: " << read.error->text;
            EXPECT_EQ(read.printed, "\nReading test patterns ... OK\n");
            const PatternSet& set = read.set;
            EXPECT_EQ(set.vectorCount, c.vectorCount);
            EXPECT_EQ(set.width, c.width);
            EXPECT_EQ(set.inputCount, c.inputCount);
            EXPECT_EQ(set.outputCount, c.outputCount);
            // An expected list without rows stands for an absent table, which is not the same as a
            // table holding one empty row.
            if (c.rows.empty()) {
                EXPECT_FALSE(set.vectors.has_value());
                return;
            }
            ASSERT_TRUE(set.vectors.has_value());
            const CharTable& rows = *set.vectors;
            // The rows read, then NUL rows up to vectorCount + 1.
            const size_t expectedSize =
                std::max(c.rows.size(), static_cast<size_t>(c.vectorCount) + 1);
            ASSERT_EQ(rows.size(), expectedSize);
            // The filler is compared as `width` NUL characters, so a row of the wrong length fails
            // even though it would print as empty text.
            for (size_t r = 0; r < rows.size(); ++r)
                EXPECT_EQ(rows[r], r < c.rows.size()
                                       ? c.rows[r]
                                       : std::string(static_cast<size_t>(c.width), '\0'))
                    << "row " << r;
        });
}

// Expected generator, analyzer and signature values. An absent value means that its keyword did
// not occur for that block; an empty text means that the keyword stood there without a value.
struct BlockCase {
    const char* name;
    const char* text;
    std::optional<std::string> generatorInitialState;
    std::optional<std::string> generatorPolynomial;
    std::optional<std::string> analyzerInitialState;
    std::optional<std::string> analyzerPolynomial;
    // There is one signature for the whole file; it does not depend on the block it is written in.
    std::optional<std::string> signature;
};

// A block keyword directs the values after it until the next one. In "later value replaces", 11
// goes to the generator, 01 to the analyzer, 101 overwrites the 11, and 0 overwrites the 01. A
// ".PATTERNS" section in between does not change the current block.
const BlockCase blockCases[] = {
    {"both blocks",
     ".GENERATOR\n.INITIAL_STATE 0001\n.POLYNOMIAL 1011\n.ANALYZER\n.INITIAL_STATE 10\n"
     ".POLYNOMIAL 111\n.SIGNATURE 0110\n",
     "0001", "1011", "10", "111", "0110"},
    {"before any block the generator",
     ".POLYNOMIAL 1011\n.INITIAL_STATE 01\n",
     "01",
     "1011",
     {},
     {},
     {}},
    {"signature whatever the block", ".GENERATOR\n.SIGNATURE 1\n", {}, {}, {}, {}, "1"},
    {"empty values", ".INITIAL_STATE\n.ANALYZER\n.POLYNOMIAL\n.SIGNATURE\n", "", {}, {}, "", ""},
    {"later value replaces",
     ".POLYNOMIAL 11\n.ANALYZER\n.INITIAL_STATE 01\n.GENERATOR\n.POLYNOMIAL 101\n"
     ".ANALYZER\n.INITIAL_STATE 0\n",
     {},
     "101",
     "0",
     {},
     {}},
    {"keywords in any order around the vectors",
     ".SIGNATURE 1\n.ANALYZER\n.POLYNOMIAL 1\n.VECTORS 1\n"
     ".GENERATOR\n.PATTERNS\n0H\n.INITIAL_STATE 0\n",
     "0",
     {},
     {},
     "1",
     "1"},
    {"block keyword ignores its rest",
     ".ANALYZER whatever 12\n.POLYNOMIAL 1\n",
     {},
     {},
     {},
     "1",
     {}},
};

// Reads from memory with LF only, since line ends and files do not bear on which block a value
// goes to.
TEST(TstReader, GeneratorAndAnalyzerBlocks) {
    for (const BlockCase& c : blockCases) {
        SCOPED_TRACE(c.name);
        // One input and one output, to fit the "0H" vector that one of the cases contains.
        PatternSet set = primedPatternSet(1, 1);
        try {
            readTstText(set, c.text, true);
        } catch (const TstError& error) {
            // Does not leave the loop, so the comparisons below still show which values were taken
            // before the error.
            ADD_FAILURE() << "read failed: " << error.text;
        }
        EXPECT_EQ(set.generatorInitialState, c.generatorInitialState);
        EXPECT_EQ(set.generatorPolynomial, c.generatorPolynomial);
        EXPECT_EQ(set.analyzerInitialState, c.analyzerInitialState);
        EXPECT_EQ(set.analyzerPolynomial, c.analyzerPolynomial);
        EXPECT_EQ(set.signature, c.signature);
    }
}

// A line may be thousands of characters long without being cut or split, in a value as well as in
// a vector.
TEST(TstReader, LongLinesAreReadWhole) {
    const std::string inputs(4999, '1');
    const std::string bits(6000, '0');
    // Both vectors are 4999 inputs and one output letter, hence a width of 5000, and the input
    // count grows from the primed 2 to 4999.
    const std::string text =
        ".POLYNOMIAL " + bits + "\n.VECTORS 2\n.PATTERNS\n" + inputs + "H\n" + inputs + "L\n";
    for (const std::string& end : lineEnds) {
        PatternSet set = primedPatternSet(2, 1);
        readTstText(set, withLineEnds(text, end), true);
        EXPECT_EQ(set.generatorPolynomial, bits);
        EXPECT_EQ(set.width, 5000);
        EXPECT_EQ(set.inputCount, 4999);
        ASSERT_TRUE(set.vectors.has_value());
        // 'H' is stored as '1' and 'L' as '0', at the very end of the row where a cut would show.
        EXPECT_EQ((*set.vectors)[0], inputs + "1");
        EXPECT_EQ((*set.vectors)[1], inputs + "0");
    }
}

// Tests both sides of the bound: a line of exactly maximumLineLength is read, one character more
// is refused.
TEST(TstReader, LinesBeyondTheBoundAreRefused) {
    const std::string keyword = ".POLYNOMIAL ";
    // The bound covers the whole line with its keyword but not its line end, so the keyword's
    // length is taken off the digits.
    const std::string longest = keyword + std::string(maximumLineLength - keyword.size(), '1');
    const std::string tooLong = longest + "1";
    // The long line is the third, after ".VECTORS 0" and a blank line.
    const std::string message = "\nError at line 3: Line longer than " +
                                std::to_string(maximumLineLength) + " characters!\n";
    const TstTestFolder folder;
    for (const std::string& end : lineEnds)
        for (Source source : {Source::text, Source::file}) {
            // `end` is a reference to an element of lineEnds, so its address gives the index; a
            // loop over copies would break this.
            SCOPED_TRACE(describe("bound", static_cast<size_t>(&end - lineEnds.data()), source));
            PatternSet set = primedPatternSet(2, 1);
            readFrom(source, set, ".VECTORS 0" + end + end + longest + end, true, folder);
            // All the digits must have arrived: a line at the bound is neither refused nor
            // shortened.
            EXPECT_EQ(set.generatorPolynomial->size(), longest.size() - keyword.size());

            PatternSet refused = primedPatternSet(2, 1);
            try {
                readFrom(source, refused, ".VECTORS 0" + end + end + tooLong + end, true, folder);
                ADD_FAILURE() << "read succeeded";
            } catch (const TstError& error) {
                EXPECT_EQ(error.text, message);
                EXPECT_EQ(error.status, 14);
                EXPECT_TRUE(error.onStandardError);
            }
        }
}

#ifndef _WIN32
// The device delivers NUL bytes without end and never a line end, so only the bound can stop the
// read.
TEST(TstReader, EndlessLineEndsWithTheBoundAndBoundedMemory) {
    std::FILE* zeros = std::fopen("/dev/zero", "rb");
    ASSERT_NE(zeros, nullptr);
    LineReader reader = openLineReader(zeros, "/dev/zero");
    // An overlong line is still returned as a line; the flag tells the caller that it was cut.
    EXPECT_TRUE(readLine(reader));
    EXPECT_TRUE(reader.lineTooLong);
    EXPECT_EQ(reader.lineLength, maximumLineLength);
    // The buffer may exceed the bound by 64 bytes at most, however much input follows.
    EXPECT_LE(reader.buffer.size(), static_cast<size_t>(maximumLineLength) + 64);
    std::fclose(zeros);

    PatternSet set = primedPatternSet(2, 1);
    try {
        readTstFile(set, "/dev/zero", true);
        ADD_FAILURE() << "read succeeded";
    } catch (const TstError& error) {
        // No line end ever came, so the error belongs to the first line.
        EXPECT_EQ(error.line, 1);
        EXPECT_EQ(error.status, 14);
    }
}
#endif

TEST(TstReader, LineEndSplitAcrossFileReads) {
    // The file is read in blocks; a CR LF pair across two blocks is one line end.
    const TstTestFolder folder;
    const std::string keyword = ".POLYNOMIAL ";
    // `crAt` is the offset of the CR in the file. At block size - 1 the CR ends the first block
    // and the LF starts the second; the other two values put the pair wholly into the second or
    // the first block.
    for (size_t crAt : {lineReaderBlockSize - 1, lineReaderBlockSize, lineReaderBlockSize - 2}) {
        // Keyword and digits together are `crAt` characters long, which puts the CR exactly there.
        // The line "bad" then raises an error whose number shows how many line ends were counted.
        const std::string text = keyword + std::string(crAt - keyword.size(), '1') + "\r\nbad\r\n";
        PatternSet set = primedPatternSet(1, 1);
        try {
            readTstFile(set, folder.write("split.tst", text), true);
            ADD_FAILURE() << "read succeeded";
        } catch (const TstError& error) {
            EXPECT_EQ(error.line, 2) << "CR at " << crAt;
        }
    }
}

TEST(TstReader, AFileOfSeveralBlocksReadsAsTheSameTextInMemory) {
    // Most vector lines of a large file are taken straight from the block read; the others,
    // and lines across blocks, by the general loop. Every kind of line, in a file of more
    // than one block, must give what the same text gives from memory.
    const std::vector<std::string> kinds = {
        "0110LH",   "0110lH",    "01101H", // plain; lower-case run; an output as a digit
        " 0110LH",  "0110LH \t", "",       // white space at either end, a blank line
        "0110LH\r", "011010",              // CR LF; outputs as digits (more inputs)
        "0110LX",   "0110Lh",              // an upper run too short: kept as written
        "0110L",                           // a line of another width
    };
    struct Case {
        const char* name;
        // Both lists hold indexes into `kinds`.
        std::vector<size_t> pattern; // kinds of line, repeated through the first half
        std::vector<size_t> then;    // and through the second
        int32_t outputs;
        bool fails;
    };
    // With 4 inputs primed, "011010" raises the count to 6. That is accepted to the end of the
    // file in "growing input count", but in "a falling input count" the next "0110LH" has only 4
    // and is refused. "0110L" fails because it has 5 characters where the lines before had 6.
    const Case cases[] = {
        {"plain", {0}, {0}, 2, false},
        {"mixed", {0, 1, 3, 0, 4, 5, 0, 6, 0}, {0, 6}, 2, false},
        {"short upper runs", {0, 8, 0, 9, 0}, {0}, 2, false},
        {"growing input count", {0}, {7}, 2, false},
        {"a falling input count", {0}, {7, 0}, 2, true},
        {"a line of another width", {0}, {10}, 2, true},
        {"circuit without outputs given", {0, 1}, {9, 0}, -1, false},
    };
    const TstTestFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text;
        size_t vectors = 0;
        std::string body;
        // Past the end of the first block, with the second kinds from half-way through it.
        for (size_t k = 0; body.size() < lineReaderBlockSize + 100; ++k) {
            // The second list takes over after half a block, so its lines occur both before and
            // after the block border.
            const std::vector<size_t>& now =
                body.size() < lineReaderBlockSize / 2 ? c.pattern : c.then;
            // `k` is not reset at the change, so the second list may begin in its middle; the
            // cases do not depend on where it starts.
            const std::string& line = kinds[now[k % now.size()]];
            body += line + "\n";
            // Adds 1 for a line with any text and 0 for a blank one, which the reader skips. The
            // declared count must be exact, or the read would end in a missing vector or an
            // unknown keyword.
            vectors += line.find_first_not_of(" \t\r") != std::string::npos;
        }
        text = ".VECTORS " + std::to_string(vectors) + "\n.PATTERNS\n" + body + ".TABLE\n";
        // Returns the set together with the error text, so that a failed read can be compared as
        // far as it got.
        auto read = [&](bool fromFile) {
            PatternSet set = primedPatternSet(4, c.outputs);
            std::optional<std::string> error;
            try {
                if (fromFile)
                    readTstFile(set, folder.write("many.tst", text), true);
                else
                    readTstText(set, text, true);
            } catch (const TstError& failure) {
                error = failure.text;
            }
            return std::pair{std::move(set), error};
        };
        const auto [fromText, textError] = read(false);
        const auto [fromFile, fileError] = read(true);
        EXPECT_EQ(textError.has_value(), c.fails) << textError.value_or("");
        // The error text contains the line number, so both ways must also fail at the same line.
        EXPECT_EQ(fileError, textError);
        EXPECT_EQ(fromFile.vectorCount, fromText.vectorCount);
        EXPECT_EQ(fromFile.width, fromText.width);
        EXPECT_EQ(fromFile.inputCount, fromText.inputCount);
        EXPECT_EQ(fromFile.outputCount, fromText.outputCount);
        // Lines taken straight from the block must be counted just like those of the general loop,
        // blank ones included.
        EXPECT_EQ(fromFile.lineNumber, fromText.lineNumber);
        // Compares whether the tables exist and all their rows. With EXPECT_TRUE a failure does
        // not print two tables of many thousand rows.
        EXPECT_TRUE(fromFile.vectors == fromText.vectors);
    }
}

// Quiet drops the progress line and its "OK"; an error is thrown, not printed, so the output stays
// empty on failure too.
TEST(TstReader, QuietPrintsNothingButErrors) {
    PatternSet set = primedPatternSet(2, 1);
    testing::internal::CaptureStdout();
    readTstText(set, ".VECTORS 1\n.PATTERNS\n00H\n", true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    PatternSet failing = primedPatternSet(2, 1);
    testing::internal::CaptureStdout();
    EXPECT_THROW(readTstText(failing, "nonsense\n", true), TstError);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(TstReader, FileThatCannotBeOpened) {
    const TstTestFolder folder;
    // The second path is the folder itself. Some systems open a directory for reading and fail
    // only at the first read, yet the message must be the same as for a missing file.
    for (const std::string& path : {folder.path() + "/missing.tst", folder.path()}) {
        PatternSet set = primedPatternSet(2, 1);
        testing::internal::CaptureStdout();
        try {
            readTstFile(set, path, true);
            ADD_FAILURE() << "read succeeded for " << path;
        } catch (const TstError& error) {
            // No line number, as no line was reached, and status -1 in place of the 14 of content
            // errors.
            EXPECT_EQ(error.text, "Can't open file : " + path + "\n");
            EXPECT_EQ(error.status, -1);
            EXPECT_FALSE(error.onStandardError);
        }
        testing::internal::GetCapturedStdout();
    }
}

#ifndef _WIN32
TEST(TstReader, FailingReadIsNoEndOfFile) {
    // Reading this file fails at once; taken for its end, it would read as an empty TST file.
    PatternSet set = primedPatternSet(2, 1);
    try {
        // On Linux this file opens normally, but reading at offset 0 fails because nothing is
        // mapped at address 0 of the process.
        readTstFile(set, "/proc/self/mem", true);
        ADD_FAILURE() << "read succeeded";
    } catch (const TstError& error) {
        // The text differs from that of a failed open, which shows that the failure came from
        // reading.
        EXPECT_EQ(error.text, "Error reading file : /proc/self/mem\n");
        EXPECT_EQ(error.status, -1);
        EXPECT_FALSE(error.onStandardError);
    }
}
#endif

TEST(TstDiagnostics, ProgressAndErrorTexts) {
    testing::internal::CaptureStdout();
    // The "... " is added by progressBegin, not by the caller. The second, quiet pair must add
    // nothing, so the expected text occurs only once.
    progressBegin("Reading test patterns ", false);
    progressDone(false);
    progressBegin("Reading test patterns ", true);
    progressDone(true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nReading test patterns ... OK\n");

    struct Case {
        // -1 stands for an error without a line, and " at line" is then left out of the text.
        int32_t line;
        const char* text;
    };
    for (const Case& c : {Case{7, "\nError at line 7: Bad feedback polynomial !\n"},
                          Case{-1, "\nError: Bad feedback polynomial !\n"}}) {
        try {
            fatalError("Bad feedback polynomial ", c.line);
        } catch (const TstError& error) {
            EXPECT_EQ(error.text, c.text);
            EXPECT_EQ(error.status, 14);
            EXPECT_TRUE(error.onStandardError);
        }
    }
}

TEST(TstReader, HugeDeclaredCountDoesNotReserveRows) {
    // Refused at the end of the file; before that only the rows read may have been made.
    PatternSet set = primedPatternSet(2, 1);
    const std::string text = ".VECTORS 2000000000\n.PATTERNS\n00H\n01H\n";
    EXPECT_THROW(readTstText(set, text, true), TstError);
    ASSERT_TRUE(set.vectors.has_value());
    // The two vectors survive the exception. There is no third row, as the read failed before the
    // empty last row was due.
    EXPECT_EQ(set.vectors->size(), 2u);
    // A low capacity shows that no memory was set aside for the 2000000000 rows declared.
    EXPECT_LT(set.vectors->capacity(), 64u);
}

TEST(LineReaderSteps, TrimAndKeywords) {
    struct TrimCase {
        std::string line;
        std::string trimmed;
    };
    // "\xa0" is a blank in some character sets but must stay, and blanks inside the text are kept.
    const TrimCase trims[] = {
        {" \t\v\f.VECTORS 2 \t", ".VECTORS 2"},
        {"   ", ""},
        {"\xa0x\xa0", "\xa0x\xa0"},
        {"a b", "a b"},
    };
    for (const TrimCase& c : trims) {
        // A copy that may be changed, as trimLine takes a span of writable characters; the result
        // points into it.
        std::string line = c.line;
        const std::span<char> trimmed = trimLine(std::span<char>(line.data(), line.size()));
        EXPECT_EQ(std::string(trimmed.data(), trimmed.size()), c.trimmed);
    }
    // The numbers are those of the sections, which the reader passes on to handleSectionLine.
    EXPECT_EQ(matchKeyword(".VECTORS 3"), 0);
    EXPECT_EQ(matchKeyword(".COVERAGE"), 9);
    // A keyword must be there in full: a beginning of ".PATTERNS" does not match.
    EXPECT_EQ(matchKeyword(".PATTERN"), std::nullopt);
    EXPECT_EQ(matchKeyword(".Vectors"), std::nullopt);
    EXPECT_TRUE(checkBitString(""));
    EXPECT_TRUE(checkBitString("0110"));
    EXPECT_FALSE(checkBitString(" 01"));
}

} // namespace
