/*
 * Runs the model writers into scratch files and checks the text that comes back, either whole, by
 * chosen lines or by parsing it. Every test reaches the writers through captured(), which needs a
 * running test because it names the scratch file after it; modelOf() wraps it for a complete
 * model. Expected text comes from a reference file, from literals, or from circuitTable and
 * isCellSelected(), which the writer uses too, so the structural test checks the writer against
 * the catalogue and not the catalogue itself.
 */
#include "AgModel.h"

#include "Catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Runs a writer into a scratch file of this test's own and hands back everything it wrote.
// (tmpfile() hands processes running at once the same file under wine.)
template <class Writer> std::string captured(Writer write) {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "." + test->name();
    // Parameterised gtest names contain slashes, which the path would take for directories.
    std::replace(name.begin(), name.end(), '/', '_');
    const std::string path = testing::TempDir() + "agmodel_" + name + ".txt";
    // "w+" empties a leftover file and lets the same stream be read back after writing; "b" stops
    // platforms that translate line ends from changing the bytes compared.
    std::FILE* file = std::fopen(path.c_str(), "w+b");
    EXPECT_NE(file, nullptr) << path;
    // ASSERT_NE would return without a value, which a function returning a string can't do, so the
    // failure is recorded above and the null stream is kept from the writer here.
    if (file == nullptr) {
        return {};
    }
    write(file);
    std::string text;
    // C requires a flush or a reposition between writing and reading one stream; rewind does that
    // and returns to the first byte.
    std::rewind(file);
    // c is an int so that EOF stays distinct from a byte of 0xFF.
    for (int c; (c = std::fgetc(file)) != EOF;) {
        text.push_back(char(c));
    }
    std::fclose(file);
    std::remove(path.c_str());
    return text;
}

std::string modelOf(int circuit, int defectMask) {
    return captured([&](std::FILE* file) { writeAgModel(file, circuit, defectMask); });
}

// Reads in binary to match captured(). A file that can't be opened records a failure and gives
// empty text.
std::string readTestData(const std::string& name) {
    std::ifstream in(std::string(AGMODEL_TESTDATA_DIR) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Splits at newlines and drops them. An empty line becomes an empty string, but the newline that
// ends the text adds no further element: "a\n\n" gives "a" and "".
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// number comes already padded to five characters, because it counts through the whole model, while
// inGraph starts again at 0 in each graph.
std::string nodeLine(const char* number, int inGraph, const char* name) {
    return std::string(number) + "\t" + std::to_string(inGraph) +
           ":  (____)       (       0       0)  V = 0     \"" + name + "\"";
}

} // namespace

// Every byte counts here, spacing and line ends included, so a change of format needs the
// reference file changed with it.
TEST(AgModel, AllDefectsOfTheNandMatchTheReferenceFile) {
    EXPECT_EQ(modelOf(11, 7), readTestData("circuit11_all_defects.agm"));
}

// With 22 nodes and two outputs, the first graph takes node 0 and the last takes the other 21,
// numbered 1 to 21 in the model and 0 to 20 within the graph.
TEST(AgModel, StuckAtCellsOfTheShortedC17FillTwoGraphs) {
    const std::vector<std::string> lines = linesOf(modelOf(16, 1));
    const std::vector<std::string> head = {
        "STAT#   22 Nods,   7 Vars,   2 Grps,   5 Inps,   0 Cons,   2 Outs",
        "",
        "MODE#\tFUNCTIONAL",
        "",
        "VAR#\t0:  (i_______)  \"E\"",
        "VAR#\t1:  (i_______)  \"D\"",
        "VAR#\t2:  (i_______)  \"C\"",
        "VAR#\t3:  (i_______)  \"B\"",
        "VAR#\t4:  (i_______)  \"A\"",
        "",
        "VAR#\t5:  (_o______)  \"Y0\"",
        "GRP#\t0: BEG =   0, LEN =   1 -----",
        nodeLine("    0", 0, "n4/vdd"),
        "",
        "VAR#\t6:  (_o______)  \"Y1\"",
        "GRP#\t1: BEG =   1, LEN =   21 -----",
        nodeLine("    1", 0, "n4/gnd"),
    };
    // head stops after the first node of graph 1. The other 20 node lines and the closing empty
    // line make up the 21. The test must stop on a wrong size, since the indexing below relies on
    // it.
    ASSERT_EQ(lines.size(), head.size() + 21);
    for (std::size_t i = 0; i < head.size(); ++i) {
        EXPECT_EQ(lines[i], head[i]) << "line " << i;
    }
    EXPECT_EQ(lines[lines.size() - 2], nodeLine("   21", 20, "n1/vdd"));
    EXPECT_EQ(lines.back(), "");
}

// Neither selection holds a node. In circuit 17 the first graph then takes min(0, 1) = 0 nodes, so
// the second also begins at 0, and both still get their VAR# and GRP# lines.
TEST(AgModel, ModelsWithoutEnoughNodesStayWellFormed) {
    const struct {
        int circuit;
        int defectMask;
        const char* expected;
    } cases[] = {
        {12, 1,
         "STAT#   0 Nods,   3 Vars,   1 Grps,   2 Inps,   0 Cons,   1 Outs\n\n"
         "MODE#\tFUNCTIONAL\n\n"
         "VAR#\t0:  (i_______)  \"B\"\n"
         "VAR#\t1:  (i_______)  \"A\"\n\n"
         "VAR#\t2:  (_o______)  \"Y0\"\n"
         "GRP#\t0: BEG =   0, LEN =   0 -----\n\n"},
        {17, 1,
         "STAT#   0 Nods,   7 Vars,   2 Grps,   5 Inps,   0 Cons,   2 Outs\n\n"
         "MODE#\tFUNCTIONAL\n\n"
         "VAR#\t0:  (i_______)  \"E\"\n"
         "VAR#\t1:  (i_______)  \"D\"\n"
         "VAR#\t2:  (i_______)  \"C\"\n"
         "VAR#\t3:  (i_______)  \"B\"\n"
         "VAR#\t4:  (i_______)  \"A\"\n\n"
         "VAR#\t5:  (_o______)  \"Y0\"\n"
         "GRP#\t0: BEG =   0, LEN =   0 -----\n\n"
         "VAR#\t6:  (_o______)  \"Y1\"\n"
         "GRP#\t1: BEG =   0, LEN =   0 -----\n\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(modelOf(c.circuit, c.defectMask), c.expected) << "circuit " << c.circuit;
    }
}

// The only output is also the last, so its graph takes all five nodes instead of one. The letter
// comes from 'A' + 1 - 1 - 0.
TEST(AgModel, OneInputCircuitHasTheSingleVariableA) {
    const std::vector<std::string> lines = linesOf(modelOf(14, -1));
    ASSERT_GE(lines.size(), 8u);
    EXPECT_EQ(lines[0], "STAT#   5 Nods,   2 Vars,   1 Grps,   1 Inps,   0 Cons,   1 Outs");
    EXPECT_EQ(lines[4], "VAR#\t0:  (i_______)  \"A\"");
    EXPECT_EQ(lines[5], "");
    EXPECT_EQ(lines[6], "VAR#\t1:  (_o______)  \"Y0\"");
    EXPECT_EQ(lines[7], "GRP#\t0: BEG =   0, LEN =   5 -----");
}

// The mask itself is not printed, so two masks that select the same cells must give identical
// bytes.
TEST(AgModel, NoDefectOptionAndAllDefectsGiveTheSameFile) {
    for (int circuit = 0; circuit < circuitCount(); ++circuit) {
        EXPECT_EQ(modelOf(circuit, -1), modelOf(circuit, 7)) << "circuit " << circuit;
    }
}

// Reads a model back the way a reader of the format would and checks its structure: the
// counts, every graph followed by exactly LEN node lines, and node n naming the n-th
// selected cell.
TEST(AgModel, EveryGraphHoldsExactlyTheNodesItDeclares) {
    for (int circuit = 0; circuit < circuitCount(); ++circuit) {
        for (int defectMask : {-1, 7, 1, 2, 4, 6, 0}) {
            SCOPED_TRACE("circuit " + std::to_string(circuit) + " mask " +
                         std::to_string(defectMask));
            const Circuit& entry = circuitTable[circuit];
            // Collected in cell order, the order in which the writer numbers its nodes, so
            // selected[n] is the name expected on node n.
            std::vector<const char*> selected;
            for (int k = 0; k < entry.cellCount; ++k) {
                if (isCellSelected(entry.cells[k], defectMask)) {
                    selected.push_back(entry.cells[k].name);
                }
            }
            const std::vector<std::string> lines = linesOf(modelOf(circuit, defectMask));
            int nods, vars, grps, inps, cons, outs;
            ASSERT_FALSE(lines.empty());
            // A blank in the format matches any run of blanks, so this checks the fields and not
            // their spacing. Unless all six are converted, some of the counts below would be read
            // uninitialised.
            ASSERT_EQ(std::sscanf(lines[0].c_str(),
                                  "STAT# %d Nods, %d Vars, %d Grps, %d Inps, %d Cons, %d Outs",
                                  &nods, &vars, &grps, &inps, &cons, &outs),
                      6);
            EXPECT_EQ(nods, int(selected.size()));
            EXPECT_EQ(vars, entry.inputCount + entry.outputCount);
            EXPECT_EQ(grps, entry.outputCount);
            EXPECT_EQ(inps, entry.inputCount);
            EXPECT_EQ(cons, 0);
            EXPECT_EQ(outs, entry.outputCount);

            // Skips STAT#, MODE# and the empty line after each, then the input lines and their
            // empty line. With five inputs the first graph starts at index 4 + 5 + 1 = 10.
            std::size_t at = 4 + entry.inputCount + 1;
            int node = 0;
            for (int graph = 0; graph < entry.outputCount; ++graph) {
                ASSERT_LT(at + 1, lines.size());
                EXPECT_EQ(lines[at], "VAR#\t" + std::to_string(entry.inputCount + graph) +
                                         ":  (_o______)  \"Y" + std::to_string(graph) + "\"");
                int number, begin, length;
                ASSERT_EQ(std::sscanf(lines[at + 1].c_str(), "GRP# %d: BEG = %d, LEN = %d -----",
                                      &number, &begin, &length),
                          3)
                    << lines[at + 1];
                EXPECT_EQ(number, graph);
                // node runs on across the graphs, so BEG must equal the number of node lines read
                // so far.
                EXPECT_EQ(begin, node);
                ASSERT_GE(length, 0);
                at += 2;
                for (int inGraph = 0; inGraph < length; ++inGraph, ++node, ++at) {
                    ASSERT_LT(at, lines.size());
                    ASSERT_LT(node, int(selected.size()));
                    char number5[8];
                    std::snprintf(number5, sizeof number5, "%5d", node);
                    EXPECT_EQ(lines[at], nodeLine(number5, inGraph, selected[node]));
                }
                ASSERT_LT(at, lines.size());
                // LEN lines have been consumed, so anything but the empty separator means that the
                // graph holds more nodes than it declares.
                EXPECT_EQ(lines[at], "") << "graph " << graph << " has more node lines";
                ++at;
            }
            // Together these two show that the graphs share out all the declared nodes and that
            // nothing follows the last separator.
            EXPECT_EQ(node, nods);
            EXPECT_EQ(at, lines.size());
        }
    }
}

// The header routine takes bare counts and no circuit; Vars is the sum 5 + 2 = 7.
TEST(AgModel, HeaderRoutineWritesCountsAndMode) {
    const std::string text = captured([](std::FILE* file) { writeAgModelHeader(file, 95, 5, 2); });
    EXPECT_EQ(text, "STAT#   95 Nods,   7 Vars,   2 Grps,   5 Inps,   0 Cons,   2 Outs\n\n"
                    "MODE#\tFUNCTIONAL\n\n");
}

// -1 and 18 lie just outside the circuit numbers 0 to 17. Empty text means that the number is
// rejected before even the header is printed.
TEST(AgModel, NumberThatNamesNoCircuitWritesNothing) {
    for (int circuit : {-1, 18, 1000}) {
        EXPECT_EQ(modelOf(circuit, 7), "") << "circuit " << circuit;
    }
}
