/*
 * Runs runProgram in-process with a small body whose --fail option picks the way it ends. Each run
 * captures both output streams and the returned status, which the tests compare with the exact
 * text expected. The body returns normally or throws one of three kinds of exception, so each
 * catch branch is reached.
 */
#include "ProgramMain.h"

#include <gtest/gtest.h>

namespace {

const OptionSpec options[] = {{"fail", 0, "STATUS", "end with STATUS"}};
const ProgramSpec program{"prog", "1.2.3", options, "Usage: prog [--fail STATUS]\n", ""};

struct Outcome {
    int status;
    std::string out, err;
};

Outcome run(std::vector<std::string> words) {
    // These pointers refer into words, which is this function's own copy and outlives the call. No
    // null pointer ends the array, as runProgram goes by argc alone.
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    // Capture has to start before the call and be collected after it, or the text would reach the
    // test's own output.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = runProgram(program, static_cast<int>(argv.size()), argv.data(),
                                  [](const CommandLine& line) -> int {
                                      const std::string* fail = line.value("fail");
                                      if (fail == nullptr) {
                                          std::printf("ran\n");
                                          return 0;
                                      }
                                      if (*fail == "usage") {
                                          // Thrown from the body rather than the parser, to show
                                          // that both get the hint and status 2.
                                          throw UsageError("--fail: bad");
                                      }
                                      if (*fail == "other") {
                                          throw std::runtime_error("it broke");
                                      }
                                      // Any other value must be a number, which becomes the exit
                                      // status: "14" ends with 14.
                                      throw ProgramError("failed as asked", std::stoi(*fail));
                                  });
    Outcome outcome{status, "", ""};
    outcome.out = testing::internal::GetCapturedStdout();
    outcome.err = testing::internal::GetCapturedStderr();
    return outcome;
}

TEST(ProgramMain, StatusesAndMessagesFollowTheConventions) {
    struct Case {
        std::vector<std::string> words;
        int status;
        const char* out;
        const char* err;
    };
    const Case cases[] = {
        {{"prog"}, 0, "ran\n", ""},
        {{"prog", "--version"}, 0, "prog 1.2.3\n", ""},
        {{"prog", "--bogus"},
         2,
         "",
         "prog: unknown option '--bogus'\nTry 'prog --help' for more information.\n"},
        {{"prog", "--fail", "usage"},
         2,
         "",
         "prog: --fail: bad\nTry 'prog --help' for more information.\n"},
        {{"prog", "--fail", "1"}, 1, "", "prog: failed as asked\n"},
        {{"prog", "--fail", "14"}, 14, "", "prog: failed as asked\n"},
        {{"prog", "--fail", "other"}, 1, "", "prog: it broke\n"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = run(c.words);
        // The last word names the failing case in the report.
        EXPECT_EQ(outcome.status, c.status) << c.words.back();
        EXPECT_EQ(outcome.out, c.out) << c.words.back();
        EXPECT_EQ(outcome.err, c.err) << c.words.back();
    }
}

TEST(ProgramMain, HelpPrintsTheWholeText) {
    const Outcome outcome = run({"prog", "--help"});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, helpText(program));
    // Comparing with helpText alone would also pass if the option were missing from both, so the
    // option is looked for as well.
    EXPECT_NE(outcome.out.find("--fail STATUS"), std::string::npos);
}

} // namespace
