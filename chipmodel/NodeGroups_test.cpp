#include "NodeGroups.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Nodes 0 and 1 are the rails; 2 is an input, 3 and 4 the outputs of two inverters in a chain,
// 5 the junction of a two-transistor stack under node 3.
const std::vector<bool> solved = {false, false, true, true, true, true};
const std::vector<ChannelTerminals> chain = {
    {3, 2, 5}, {5, 2, 0}, {3, 2, 1}, // first stage: a stack to gnd, a pull-up
    {4, 3, 0}, {4, 3, 1},            // second stage
};

int groupOf(const GroupPlan& plan, int node) {
    return plan.groupOf[static_cast<size_t>(node)];
}

TEST(NodeGroups, AChainIsSolvedInSignalOrder) {
    GroupPlan plan = planGroups(solved, chain, {}, {2});
    ASSERT_EQ(plan.groups.size(), 3u);
    EXPECT_LT(groupOf(plan, 2), groupOf(plan, 3));
    EXPECT_LT(groupOf(plan, 3), groupOf(plan, 4));
    // The stack junction is channel-connected to the first output.
    EXPECT_EQ(groupOf(plan, 5), groupOf(plan, 3));
    EXPECT_EQ(plan.largest, 2u);
    EXPECT_EQ(groupOf(plan, 0), -1);
    const NodeGroup& first = plan.groups[static_cast<size_t>(groupOf(plan, 3))];
    EXPECT_EQ(first.gates, std::vector<int>{2});
    EXPECT_EQ(first.mos.size(), 3u);
    EXPECT_EQ(plan.groups[static_cast<size_t>(groupOf(plan, 2))].inputs, std::vector<int>{0});
    for (const NodeGroup& group : plan.groups) {
        EXPECT_FALSE(group.feedback);
        for (size_t i = 0; i < group.nodes.size(); ++i) {
            EXPECT_EQ(plan.localIndex[static_cast<size_t>(group.nodes[i])], int(i));
        }
    }
    EXPECT_TRUE(plan.rising.empty());
}

// A short from the last output back to the input closes a loop: every node of it is one
// group with feedback, and it is the group whose rise decides.
TEST(NodeGroups, AShortThatClosesALoopMakesOneFeedbackGroup) {
    GroupPlan plan = planGroups(solved, chain, {{4, 2}}, {2});
    ASSERT_EQ(plan.groups.size(), 1u);
    EXPECT_TRUE(plan.groups[0].feedback);
    EXPECT_EQ(plan.groups[0].nodes.size(), 4u);
    EXPECT_EQ(plan.groups[0].links, std::vector<int>{0});
    EXPECT_EQ(plan.rising, std::vector<int>{0});
}

// A short inside the second stage's fan-out leaves the first stage out of the loop but in the
// rise, since it drives the loop's gates.
TEST(NodeGroups, TheRiseTakesTheGroupsThatDriveALoop) {
    // Node 6 is a third inverter from 4; the short joins 6 back to 3.
    std::vector<bool> more = solved;
    more.push_back(true);
    std::vector<ChannelTerminals> loop = chain;
    loop.push_back({6, 4, 0});
    loop.push_back({6, 4, 1});
    GroupPlan plan = planGroups(more, loop, {{6, 3}}, {2});
    int input = groupOf(plan, 2), looped = groupOf(plan, 3);
    EXPECT_EQ(groupOf(plan, 6), looped);
    EXPECT_EQ(groupOf(plan, 4), looped);
    EXPECT_TRUE(plan.groups[static_cast<size_t>(looped)].feedback);
    EXPECT_LT(input, looped);
    EXPECT_EQ(plan.rising, (std::vector<int>{input, looped}));
}

} // namespace

namespace {

// A gate stub that follows its transistor's drain and source is solved with them, and its
// coupling to its own channel is no loop.
TEST(NodeGroups, AGateStubJoinsItsChannelWithoutFeedback) {
    // Node 6 is the stub on the gate of the second stage's pull-down (4, 6, 0).
    std::vector<bool> more = solved;
    more.push_back(true);
    std::vector<ChannelTerminals> stubbed = chain;
    stubbed[3].gate = 6;
    GroupPlan plan = planGroups(more, stubbed, {}, {2}, {{6, {4, 0}}});
    EXPECT_EQ(groupOf(plan, 6), groupOf(plan, 4));
    EXPECT_FALSE(plan.groups[static_cast<size_t>(groupOf(plan, 4))].feedback);
    EXPECT_TRUE(plan.rising.empty());
}

} // namespace
