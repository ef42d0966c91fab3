// Which node voltages are solved together, and in what order: nodes joined by a transistor's
// channel or a resistor form a group; a group depends on the groups on its transistors' gates,
// and groups that depend on each other (a loop a short closes) are one group.
#pragma once

#include <cstddef>
#include <vector>

struct ChannelTerminals {
    int drain, gate, source;
};

struct NodeLink {
    int a, b;
};

// A node whose level follows other nodes without a current between them (a floating gate
// stub and the channel it couples to): solved with them, yet no loop of its own.
struct NodeCoupling {
    int node;
    std::vector<int> followed;
};

struct NodeGroup {
    std::vector<int> nodes;
    std::vector<int> mos;    // transistors with a channel terminal in the group
    std::vector<int> links;  // resistors with an end in the group
    std::vector<int> inputs; // input bits whose driver sits on a node of the group
    std::vector<int> gates;  // solved nodes of other groups on the gates of its transistors
    bool feedback = false;   // a node of the group drives one of its own gates
};

struct GroupPlan {
    std::vector<NodeGroup> groups; // solving order: each after the groups on its gates
    std::vector<int> groupOf;      // per node: its group, -1 when not solved
    std::vector<int> localIndex;   // per node: its place in its group
    // The groups whose rise decides where a feedback group ends: the feedback groups and every
    // group that reaches their gates, in solving order.
    std::vector<int> rising;
    size_t largest = 0; // nodes of the largest group
};

// `solved` says per node whether its voltage is an unknown (not a rail or a fixed level). A
// transistor whose gate is a coupled node does not make its group a feedback group: the
// coupling of a stub to its own channel has one solution.
GroupPlan planGroups(const std::vector<bool>& solved, const std::vector<ChannelTerminals>& mos,
                     const std::vector<NodeLink>& links, const std::vector<int>& inputNodes,
                     const std::vector<NodeCoupling>& couplings = {});
