/*
 * Compares whole help texts with literal strings, so that column widths, wrapping and blank lines
 * are all pinned down.
 */
#include "CommandLine.h"

#include <gtest/gtest.h>

namespace {

TEST(OptionHelp, TheListIsLaidOutFromTheTable) {
    const OptionSpec options[] = {
        {"circuit", 'c', "N", "the circuit tested"},
        {"param", 0, "NAME=VALUE", "a model parameter\n(repeatable)", true},
        {"a-very-long-option-name", 0, "SOMETHING", "wide options wrap"},
    };
    // The usage ends in one newline and the epilogue in none, so helpText has to add the blank
    // line between usage and list and the final line end.
    const ProgramSpec program{"prog", "1", options, "Usage: prog\nDoes things.\n",
                              "Examples:\n  prog -c 3"};
    // The column is 26: "--param NAME=VALUE" takes 24 with its indent, plus 2 spaces. The long
    // option would need 43, above the limit of 29, so it does not widen the column and its
    // description wraps.
    EXPECT_EQ(helpText(program), "Usage: prog\n"
                                 "Does things.\n"
                                 "\n"
                                 "  -c, --circuit N         the circuit tested\n"
                                 "      --param NAME=VALUE  a model parameter\n"
                                 "                          (repeatable)\n"
                                 "      --a-very-long-option-name SOMETHING\n"
                                 "                          wide options wrap\n"
                                 "      --help              print this help and exit\n"
                                 "      --version           print the version and exit\n"
                                 "\n"
                                 "Examples:\n"
                                 "  prog -c 3\n");
}

TEST(OptionHelp, HelpAndVersionShowTheirShortNames) {
    ProgramSpec program{"prog", "1", {}, "", ""};
    program.helpShortName = 'h';
    // Even an empty option table lists these two; "--version" sets the column at 17.
    EXPECT_EQ(optionList(program), "  -h, --help     print this help and exit\n"
                                   "      --version  print the version and exit\n");
}

} // namespace
