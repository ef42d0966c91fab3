#include "FaultPlan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One answer's fate in a line: "32" sent whole, "31 short", "- stall" (withheld, the stall
// begins), "-" (withheld), "none" (empty answer, no message), "unplug" (no answer), and
// " unplug" after a sent answer.
std::string describe(const AnswerFate& fate) {
    if (fate.unplugFirst) {
        return "unplug";
    }
    if (fate.withheld) {
        return fate.stallBegins ? "- stall" : "-";
    }
    std::string text = fate.send ? std::to_string(fate.length) : "none";
    if (fate.cutShort) {
        text += " short";
    }
    if (fate.unplugAfter) {
        text += " unplug";
    }
    return text;
}

TEST(FaultPlan, FateOfEachAnswer) {
    struct Case {
        const char* name;
        FaultPlan plan;
        std::vector<std::size_t> answerLengths; // one per input packet, in turn
        std::vector<std::string> fates;
    };
    const std::vector<Case> cases = {
        {"no faults", {}, {32, 0, 1}, {"32", "none", "1"}},
        {"short second", {.shortAnswerAt = 2}, {32, 32, 32}, {"32", "31 short", "32"}},
        {"short of one byte is an empty message", {.shortAnswerAt = 1}, {1}, {"0 short"}},
        {"an empty answer cannot go short", {.shortAnswerAt = 1}, {0, 4}, {"none", "4"}},
        {"unplug after 2", {.unplugAfter = 2}, {8, 8, 8}, {"8", "8 unplug", "unplug"}},
        {"unplug after 0", {.unplugAfter = 0}, {8}, {"unplug"}},
        {"unplug after an empty answer", {.unplugAfter = 1}, {0}, {"none unplug"}},
        {"stall after 1", {.stallAfter = 1}, {8, 8, 8}, {"8", "- stall", "-"}},
        {"stall after 0", {.stallAfter = 0}, {8, 8}, {"- stall", "-"}},
        {"short while stalled stays withheld",
         {.shortAnswerAt = 2, .stallAfter = 1},
         {8, 8},
         {"8", "- stall"}},
        {"unplug comes before a stall",
         {.unplugAfter = 1, .stallAfter = 0},
         {8, 8},
         {"- stall", "unplug"}},
        {"short and unplug on the same answer",
         {.shortAnswerAt = 1, .unplugAfter = 1},
         {8},
         {"7 short unplug"}},
    };
    for (const Case& c : cases) {
        BoardFaults faults(c.plan);
        std::vector<std::string> fates;
        for (std::size_t length : c.answerLengths) {
            fates.push_back(describe(faults.nextAnswer(length)));
        }
        EXPECT_EQ(fates, c.fates) << c.name;
        EXPECT_EQ(faults.readsTaken(), c.answerLengths.size()) << c.name;
    }
}

TEST(FaultPlan, FailingWriteToldToEachNewConnection) {
    struct Case {
        uint64_t failingWriteAt;
        uint64_t packetsBefore; // packets the board took before the connection opened
        uint32_t told;          // the failing write on the new connection
    };
    const std::vector<Case> cases = {
        {0, 0, 0}, // off
        {1, 0, 1}, // the very first write
        {5, 3, 2}, // the second write of a connection opened after three
        {5, 4, 1}, //
        {5, 5, 0}, // already failed on an earlier connection
        {5, 9, 0}, //
        {uint64_t(UINT32_MAX) + 1, 1, UINT32_MAX}, // the farthest that can be told
        {uint64_t(UINT32_MAX) + 2, 1, 0},          // too far ahead to be told
    };
    for (const Case& c : cases) {
        BoardFaults faults({.failingWriteAt = c.failingWriteAt});
        for (uint64_t i = 0; i < c.packetsBefore; ++i) {
            faults.packetWritten();
        }
        EXPECT_EQ(faults.failingWriteOnNewConnection(), c.told)
            << "at " << c.failingWriteAt << " after " << c.packetsBefore;
    }
}

} // namespace
