/*
 * Takes key and submission text through parsing and grading, and checks verdicts together with the
 * exact wording of the reasons. The key comes from a string in memory; only the test of the
 * student's own vectors writes a file, in a temporary folder that it removes at the end.
 */
#include "Grading.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// Circuit 11 has cells 1 and 2 here but not 3, which the "not in the key" case for cell 3 relies
// on. The first two lines check that comments and the header are skipped.
const char keyText[] = "# kerbitsim mystery key\nboard,circuit,cell,defect\n"
                       "3,11,1,Q/vdd\n"
                       "3,11,2,A/Q\n"
                       "3,12,4,NA2_04\n";

TEST(Grading, EachSubmissionGetsItsVerdict) {
    const AnswerKey key = parseAnswerKey("key.csv", keyText);
    struct Case {
        const char* line;
        Verdict verdict;
        const char* reason; // for invalid ones
    };
    // Exhaustive vectors of circuit 11 tell Q/vdd apart from Q/gnd, and from A/B.
    const Case cases[] = {
        {"ann,3,11,1,Q/vdd", Verdict::right, ""},
        {"ann,3,11,1,vdd/Q", Verdict::right, ""}, // the same short by another name
        {"ann,3,11,1,Q/gnd", Verdict::wrong, ""},
        {"ann,3,11,1,Q/vdd;Q/gnd", Verdict::notNarrowed, ""},
        {"ann,3,11,1,none", Verdict::wrong, ""},
        {"ann,7,11,1,Q/vdd", Verdict::invalid,
         "s.csv:1: board 7, circuit 11, cell 1 is not in the key"},
        {"ann,3,11,3,Q/vdd", Verdict::invalid,
         "s.csv:1: board 3, circuit 11, cell 3 is not in the key"},
        {"ann,3,11,1,Q/nowhere", Verdict::invalid,
         "s.csv:1: 'Q/nowhere' names no defect of circuit 11"},
        {"ann,3,11,1,Q/vdd,/nonexistent.tst", Verdict::invalid,
         "s.csv:1: cannot open /nonexistent.tst"},
        {"ann,3,11,1", Verdict::invalid,
         "s.csv:1: 4 fields, not student,board,circuit,cell,defect[,vectors]"},
        {"ann,x,11,1,Q/vdd", Verdict::invalid,
         "s.csv:1: board 'x' is not a board number (0 to 255)"},
        {"ann,3,18,1,Q/vdd", Verdict::invalid,
         "s.csv:1: circuit '18' is not a circuit number (0 to 17)"},
        {"ann,3,11,99,Q/vdd", Verdict::invalid, "s.csv:1: circuit 11 has no cell '99'"},
        {",3,11,1,Q/vdd", Verdict::invalid, "s.csv:1: no student named"},
        {"ann,3,11,1,", Verdict::invalid, "s.csv:1: no defect named"},
    };
    // Each line is parsed as a file of its own, so the reasons all start with "s.csv:1". A line
    // refused in parsing has its grade in invalid; the others go on to gradeSubmission, so both
    // sources of invalid grades are covered.
    for (const Case& c : cases) {
        std::vector<Grade> invalid;
        const std::vector<Submission> submissions = parseSubmissions("s.csv", c.line, invalid);
        Grade grade = invalid.empty() ? gradeSubmission(key, submissions.at(0), {}) : invalid.at(0);
        EXPECT_EQ(grade.verdict, c.verdict) << c.line;
        EXPECT_EQ(grade.reason, c.reason) << c.line;
    }
}

TEST(Grading, TheStudentsVectorsDecideTheClass) {
    // Under the one vector 00 a NAND's output tied to vdd answers as a cell without defect
    // (the output is high anyway, and nothing fights the rail); exhaustively it does not.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("grading-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::create_directories(folder);
    // The unnamed stream closes at the end of this statement, so the file is complete before the
    // grader opens it.
    std::ofstream(folder / "v00.tst") << ".VECTORS 1\n\n.PATTERNS\n\n00\n";
    const std::string submissions = (folder / "s.csv").string();
    const AnswerKey key = parseAnswerKey("key.csv", keyText);
    std::vector<Grade> invalid;
    // s.csv itself is never written: parseSubmissions uses its path only for messages and to find
    // the folder of v00.tst.
    const auto lines =
        parseSubmissions(submissions, "bo,3,11,1,none,v00.tst\nbo,3,11,1,none\n", invalid);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].vectorFiles, (std::vector<std::string>{(folder / "v00.tst").string()}));
    // One Grader takes both lines, which differ only in their vectors, so this also checks that
    // cached answers are kept apart by vectors.
    Grader grader(key, {});
    const Grade underFile = grader.grade(lines[0]);
    EXPECT_EQ(underFile.verdict, Verdict::right) << underFile.reason;
    // More than one candidate answers like the true defect under the single vector.
    EXPECT_GT(underFile.classSize, 1);
    EXPECT_EQ(grader.grade(lines[1]).verdict, Verdict::wrong);
    std::filesystem::remove_all(folder);
}

TEST(Grading, AKeyThatIsNoKeyIsRefused) {
    EXPECT_THROW(parseAnswerKey("k", "# nothing\n"), GradingError);
    try {
        parseAnswerKey("k", "3,11,1\n");
        // Reached only if the three-field line is accepted without a throw.
        FAIL();
    } catch (const GradingError& error) {
        EXPECT_EQ(error.message, "k:1: not a key line (board,circuit,cell,defect)");
    }
}

} // namespace
