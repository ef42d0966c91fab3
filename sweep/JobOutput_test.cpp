/*
 * Feeds a reader samples of the tool's output and compares the kinds of the events that come back,
 * and for the vector count also the value. The samples cover a normal run, a board failing in
 * mid-run, no board found, output ending without a newline, and text arriving one character at a
 * time.
 */
#include "JobOutput.h"

#include <gtest/gtest.h>

namespace {

// Drops the values, so that a whole list of events can be compared in one expectation.
std::vector<JobEvent> kinds(const std::vector<JobLineEvent>& events) {
    std::vector<JobEvent> out;
    for (const JobLineEvent& e : events) {
        out.push_back(e.event);
    }
    return out;
}

TEST(JobOutput, ANormalRunChoosesItsBoardReadsVectorsAndRunsCells) {
    // One reader serves the whole test, as both the unfinished line and the choice already
    // reported must carry over from one feed to the next.
    JobOutputReader reader;
    // The tool ends the line only once the file is read: the board is chosen before that.
    EXPECT_EQ(kinds(reader.feed("\nReading test patterns ... ")),
              std::vector<JobEvent>{JobEvent::boardChosen});
    const std::vector<JobLineEvent> events =
        reader.feed("OK\n64 vector(s) read\nPerforming defect testing of circuit NA2 : x\n"
                    "Running reference test\nrunTest:: circuit=11 cell=0 vcount=64 masking=on "
                    "[0 32] [32 64]\nReference done\nRunning defect testing for cell 1 [0]\n"
                    "runTest:: circuit=11 cell=1 vcount=64 masking=on [0 32]");
    // The "OK" that completes the first line brings no second boardChosen. Of the two runTest
    // lines only the reference cell's has its newline, so one cellDone is due.
    EXPECT_EQ(kinds(events), (std::vector<JobEvent>{JobEvent::vectorsRead, JobEvent::cellDone}));
    EXPECT_EQ(events[0].value, 64);
    // A cell counts once its line is complete.
    EXPECT_EQ(kinds(reader.feed(" [32 64]\n")), std::vector<JobEvent>{JobEvent::cellDone});
}

TEST(JobOutput, FailuresOfTheBoardAreTold) {
    JobOutputReader reader;
    // The failure text sits on the cell's own line, and only the failure may be reported, not a
    // finished cell as well.
    EXPECT_EQ(kinds(reader.feed("runTest:: circuit=11 cell=3 vcount=64 masking=on [0 32] [32 64]"
                                "runTest::kerbitGetOutput failed\n\n")),
              std::vector<JobEvent>{JobEvent::boardFailed});
    JobOutputReader none;
    EXPECT_EQ(kinds(none.feed("Kerbit device not found, recheck with '-devlist' option please\n")),
              std::vector<JobEvent>{JobEvent::noBoard});
}

TEST(JobOutput, TextWithoutAFinalNewlineIsReadAtTheEnd) {
    JobOutputReader reader;
    EXPECT_TRUE(reader.feed("Kerbit device not found, recheck").empty());
    EXPECT_EQ(kinds(reader.finish()), std::vector<JobEvent>{JobEvent::noBoard});
}

TEST(JobOutput, CarriageReturnsAndPiecesSplitAnywhereChangeNothing) {
    const std::string text = "Reading test patterns ... OK\r\n3 vector(s) read\r\n"
                             "runTest:: circuit=1 cell=0 vcount=3 masking=on [0 3]\r\n";
    JobOutputReader reader;
    std::vector<JobEvent> all;
    // boardChosen comes with the last letter of "patterns", long before the newline. The vector
    // line matches only if its '\r' is removed, since the count's text must end the line.
    for (char c : text) {
        for (JobEvent e : kinds(reader.feed(std::string(1, c)))) {
            all.push_back(e);
        }
    }
    EXPECT_EQ(all, (std::vector<JobEvent>{JobEvent::boardChosen, JobEvent::vectorsRead,
                                          JobEvent::cellDone}));
}

} // namespace
