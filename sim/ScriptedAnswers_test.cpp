/*
 * Tests the script parser, the order in which answers are looked up, the error texts and the
 * loading of files. Most scripts are short strings; those served through ScriptedModel have a
 * constant model behind them, whose byte 0x41 appears in no script here and so marks an answer
 * that the script left open.
 */
#include "ScriptedAnswers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace {

// The model behind the script: 0x41 everywhere, so a test sees which answers fell through.
class Constant : public ChipModel {
  public:
    uint8_t answer(uint8_t, uint8_t, uint8_t, uint8_t, bool) override { return 0x41; }
};

ScriptedAnswers parse(const std::string& text) {
    std::string error;
    std::optional<ScriptedAnswers> script = parseScriptedAnswers(text, "test.script", error);
    EXPECT_TRUE(script) << error;
    // EXPECT_TRUE lets the test go on, so a failed parse gives an empty script here instead of
    // throwing.
    return script.value_or(ScriptedAnswers{});
}

TEST(ScriptedAnswers, CellsAnswerFromScriptThenDefaultThenModel) {
    ScriptedModel model(parse("# reference cell of circuit 11 with a stuck output\n"
                              "cell 0x00 9 8 default=0x03 0b11=0x01   # comment\n"
                              "cell 0x80 2 5 1=0x04\n"
                              "\n"
                              "cell 0x80 2 5 2=7 1=0x06\n"),
                        std::make_unique<Constant>());
    struct Case {
        uint8_t block, column, row, input, expected;
    };
    // For 0x80 2 5 the second statement replaces 0x04 by 0x06 and adds input 2; input 3 has
    // neither answer nor default and reaches the model's 0x41. The last two cases swap the blocks,
    // which shows that the block counts in the address.
    const Case cases[] = {
        {0x00, 9, 8, 3, 0x01}, {0x00, 9, 8, 0, 0x03}, {0x00, 9, 8, 200, 0x03},
        {0x80, 2, 5, 1, 0x06}, {0x80, 2, 5, 2, 0x07}, {0x80, 2, 5, 3, 0x41},
        {0x80, 9, 8, 3, 0x41}, {0x00, 2, 5, 1, 0x41},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(model.answer(c.block, c.column, c.row, c.input, true), c.expected)
            << int(c.block) << " " << int(c.column) << " " << int(c.row) << " " << int(c.input);
    }
}

TEST(ScriptedAnswers, PassBitReadsOneWhileBicmIsOff) {
    // The scripted 0x06 has bit 0 clear, so the switch makes a visible difference.
    ScriptedModel model(parse("cell 0 1 2 default=0x06\n"), std::make_unique<Constant>());
    EXPECT_EQ(model.answer(0, 1, 2, 0, true), 0x06);
    EXPECT_EQ(model.answer(0, 1, 2, 0, false), 0x07);
}

TEST(ScriptedAnswers, ErrorsNameTheLine) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"cell 0 1\n",
         "test.script:1: expected 'cell BLOCK COLUMN ROW' followed by INPUT=ANSWER pairs"},
        {"\nanswer 0 1 2\n", "test.script:2: unknown statement 'answer'"},
        {"cell 0x40 1 2\n", "test.script:1: block '0x40' is neither 0x00 nor 0x80"},
        {"cell 0 256 2\n", "test.script:1: column and row must be numbers from 0 to 255"},
        {"cell 0 1 2 3\n", "test.script:1: expected INPUT=ANSWER or default=ANSWER, got '3'"},
        {"cell 0 1 2 3=0x100\n",
         "test.script:1: answer in '3=0x100' is not a number from 0 to 255"},
        {"cell 0 1 2 x=1\n", "test.script:1: input in 'x=1' is not a number from 0 to 255"},
        {"cell 0 1 2 08=1\ncell 0 1 2 0x=1\n",
         "test.script:2: input in '0x=1' is not a number from 0 to 255"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(parseScriptedAnswers(c.text, "test.script", error)) << c.text;
        EXPECT_EQ(error, c.error);
    }
}

TEST(ScriptedAnswers, LoadsFilesAndReportsMissingOnes) {
    const std::string path = ::testing::TempDir() + "/scripted_answers_test.script";
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // it is read back.
    std::ofstream(path) << "cell 0 1 2 default=9\n";
    std::string error;
    std::optional<ScriptedAnswers> script = loadScriptedAnswers(path, error);
    ASSERT_TRUE(script) << error;
    EXPECT_EQ(script->find(0, 1, 2, 0), 9);
    std::ofstream(path, std::ios::trunc).close();
    EXPECT_TRUE(loadScriptedAnswers(path, error)) << "an empty script scripts nothing";
    std::remove(path.c_str());
    EXPECT_FALSE(loadScriptedAnswers(path, error));
    EXPECT_EQ(error, path + ": cannot read the script");
}

} // namespace
