/*
 * Feeds word lists through the real parser and the real option table, then looks at the resulting
 * options or at the text of the refusal. Two tests check accepted command lines for a diagnosis
 * and for grading; the third goes through mistakes and expects the exact message of each. Several
 * messages quote ranges, so they depend on the sizes in the circuit catalogue.
 */
#include "DiagnoseOptions.h"

#include <gtest/gtest.h>

namespace {

// The words carry no program name, as parseCommandLine expects the arguments alone.
DiagnoseOptions read(const std::vector<std::string>& words) {
    return readDiagnoseOptions(parseCommandLine(diagnoseProgram("test"), words));
}

// Catches UsageError only, so any other exception fails the test instead of passing as a refusal.
std::string refusal(const std::vector<std::string>& words) {
    try {
        read(words);
    } catch (const UsageError& error) {
        return error.what();
    }
    // Matches no expected message, so a command line wrongly accepted shows up as a plain text
    // difference.
    return "(accepted)";
}

TEST(DiagnoseOptions, RunsKeepTheirCommandLineOrder) {
    // Mixes long and short names and puts current before voltage, so that sorting or grouping the
    // files by kind would be noticed.
    const DiagnoseOptions options =
        read({"-c", "17", "-k", "20", "--current", "i.tst", "-V", "v.tst", "--table", "t.tst",
              "--next", "4", "-o", "n.tst", "--param", "vdd=4"});
    EXPECT_EQ(options.circuit, 17);
    EXPECT_EQ(options.cell, 20);
    ASSERT_EQ(options.runs.size(), 3u);
    EXPECT_EQ(options.runs[0].method, Method::current);
    EXPECT_EQ(options.runs[1].path, "v.tst");
    EXPECT_TRUE(options.runs[2].table);
    EXPECT_EQ(options.next, 4);
    EXPECT_EQ(options.nextPath, "n.tst");
    EXPECT_DOUBLE_EQ(options.parameters.vdd, 4);
}

TEST(DiagnoseOptions, GradingTakesAKeyAndSubmissions) {
    // --csv stands after the operands, which shows that options are still recognised there.
    const DiagnoseOptions options = read({"--grade", "key.csv", "a.csv", "b.csv", "--csv"});
    EXPECT_TRUE(options.grade);
    EXPECT_EQ(options.keyPath, "key.csv");
    EXPECT_EQ(options.submissions, (std::vector<std::string>{"a.csv", "b.csv"}));
    EXPECT_EQ(options.form, OutputForm::csv);
}

TEST(DiagnoseOptions, EachMistakeIsRefusedWithItsReason) {
    struct Case {
        std::vector<std::string> words;
        const char* message;
    };
    // Each line breaks one rule and satisfies those checked before it, because only the first
    // failure is reported. The circuit range 0 to 17 and the cell range 0 to 9 of circuit 11 come
    // from the catalogue. The repeated -c is refused by the parser, before readDiagnoseOptions is
    // called.
    const Case cases[] = {
        {{"--cell", "1", "-V", "v"}, "--circuit N is required"},
        {{"-c", "11", "-V", "v"}, "--cell K is required"},
        {{"-c", "18", "-k", "1", "-V", "v"}, "--circuit: '18' is not a number from 0 to 17"},
        {{"-c", "11", "-k", "14", "-V", "v"}, "--cell: '14' is not a number from 0 to 9"},
        {{"-c", "11", "-k", "1"}, "give what was observed: --table, --voltage or --current FILE"},
        {{"-c", "11", "-k", "1", "-V", "v", "-o", "x"},
         "--output names the file of --next; give --next K too"},
        {{"-c", "11", "-k", "1", "-V", "v", "--next", "0"},
         "--next: '0' is not a number from 1 to 256"},
        {{"-c", "11", "-k", "1", "-V", "v", "--json", "--csv"},
         "--json and --csv exclude each other"},
        {{"-c", "11", "-k", "1", "-V", "v", "stray"}, "unexpected argument 'stray'"},
        {{"-c", "11", "-k", "1", "-V", ""}, "--voltage: the file name is empty"},
        {{"-c", "11", "-k", "1", "-V", "v", "-P", "vdd"},
         "--param: 'vdd': not NAME=VALUE with a known name and a number"},
        {{"--grade", "key.csv"}, "--grade KEY needs one or more SUBMISSION files"},
        {{"--grade", "key.csv", "-c", "11", "a.csv"}, "--grade takes no --circuit"},
        {{"-c", "11", "-c", "12", "-k", "1", "-V", "v"},
         "option '--circuit' may be given only once"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(refusal(c.words), c.message) << c.words.front();
    }
}

} // namespace
