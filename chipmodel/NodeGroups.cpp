/*
 * Splits a cell's unknown nodes into groups and orders them for solving. Union-find first merges
 * nodes joined by channels, resistors or couplings into components; gate connections then become
 * dependencies between components, and Tarjan's algorithm merges those in a loop and puts the
 * others in order. With the groups fixed, transistors, resistors and input bits are handed to them
 * by index. A last backward pass finds the groups that lead to feedback, which needs the solving
 * order to be complete.
 */
#include "NodeGroups.h"

#include <algorithm>
#include <functional>
#include <numeric>

namespace {

// Root of x's set, shortening the path on the way by pointing nodes at their grandparents. In a
// chain 0, 1, 2, 3 with root 3, a search from 0 links 0 to 2, then stops at 3.
int find(std::vector<int>& parent, int x) {
    while (parent[static_cast<size_t>(x)] != x) {
        x = parent[static_cast<size_t>(x)] =
            parent[static_cast<size_t>(parent[static_cast<size_t>(x)])];
    }
    return x;
}

// Strongly connected components of a dependency graph (Tarjan), dependencies first.
std::vector<std::vector<int>> dependencyOrder(const std::vector<std::vector<int>>& dependsOn) {
    size_t count = dependsOn.size();
    std::vector<int> index(count, -1), low(count, 0);
    std::vector<bool> onStack(count, false);
    std::vector<int> stack;
    std::vector<std::vector<int>> sccs;
    int counter = 0;
    std::function<void(int)> visit = [&](int c) {
        size_t u = static_cast<size_t>(c);
        index[u] = low[u] = counter++;
        stack.push_back(c);
        onStack[u] = true;
        for (int d : dependsOn[u]) {
            size_t w = static_cast<size_t>(d);
            if (index[w] < 0) {
                visit(d);
                low[u] = std::min(low[u], low[w]);
            } else if (onStack[w]) {
                // Only a component still on the stack can be in the same loop. One already popped
                // belongs to a finished set, and taking its index would wrongly tie the two
                // together.
                low[u] = std::min(low[u], index[w]);
            }
        }
        // Nothing reachable from c leads further back than c, so c and what lies above it on the
        // stack form one set. The sets c depends on were emitted during the visits above.
        if (low[u] == index[u]) {
            sccs.emplace_back();
            int member;
            do {
                member = stack.back();
                stack.pop_back();
                onStack[static_cast<size_t>(member)] = false;
                sccs.back().push_back(member);
            } while (member != c);
        }
    };
    for (size_t c = 0; c < count; ++c) {
        if (index[c] < 0) {
            visit(static_cast<int>(c));
        }
    }
    return sccs;
}

} // namespace

GroupPlan planGroups(const std::vector<bool>& solvedNodes, const std::vector<ChannelTerminals>& mos,
                     const std::vector<NodeLink>& links, const std::vector<int>& inputNodes,
                     const std::vector<NodeCoupling>& couplings) {
    size_t count = solvedNodes.size();
    auto solved = [&](int node) { return solvedNodes[static_cast<size_t>(node)]; };
    std::vector<int> parent(count);
    std::iota(parent.begin(), parent.end(), 0);
    // Rails and fixed levels must not join anything: nearly every stage touches gnd or vdd, and
    // merging through them would turn separate stages into one large group.
    auto join = [&](int a, int b) {
        if (solved(a) && solved(b)) {
            parent[static_cast<size_t>(find(parent, a))] = find(parent, b);
        }
    };
    for (const ChannelTerminals& m : mos) {
        join(m.drain, m.source);
    }
    for (const NodeLink& l : links) {
        join(l.a, l.b);
    }
    std::vector<bool> coupled(count, false);
    for (const NodeCoupling& c : couplings) {
        coupled[static_cast<size_t>(c.node)] = true;
        for (int other : c.followed) {
            join(c.node, other);
        }
    }
    // Channel-connected components, then their dependencies through transistor gates.
    std::vector<int> component(count, -1);
    std::vector<std::vector<int>> members;
    for (size_t node = 0; node < count; ++node) {
        if (!solved(static_cast<int>(node))) {
            continue;
        }
        int root = find(parent, static_cast<int>(node));
        // The number is stored at the root, which may come later than the first member. After a
        // join of 3 and 5 the root is 5: node 3 creates the component, and node 5 then finds it.
        if (component[static_cast<size_t>(root)] < 0) {
            component[static_cast<size_t>(root)] = static_cast<int>(members.size());
            members.emplace_back();
        }
        component[node] = component[static_cast<size_t>(root)];
        members[static_cast<size_t>(component[node])].push_back(static_cast<int>(node));
    }
    std::vector<std::vector<int>> dependsOn(members.size());
    // With both channel ends solved, either gives the same component, since they were joined
    // above. With neither solved the transistor belongs to no group.
    auto componentOfMos = [&](const ChannelTerminals& m) {
        return solved(m.drain)    ? component[static_cast<size_t>(m.drain)]
               : solved(m.source) ? component[static_cast<size_t>(m.source)]
                                  : -1;
    };
    for (const ChannelTerminals& m : mos) {
        int c = componentOfMos(m);
        // Two transistors on one gate add the same dependency twice, which does not change the
        // order found.
        if (c >= 0 && solved(m.gate) && component[static_cast<size_t>(m.gate)] != c) {
            dependsOn[static_cast<size_t>(c)].push_back(component[static_cast<size_t>(m.gate)]);
        }
    }

    GroupPlan plan;
    plan.groupOf.assign(count, -1);
    plan.localIndex.assign(count, -1);
    std::vector<int> groupOfComponent(members.size(), -1);
    for (const std::vector<int>& scc : dependencyOrder(dependsOn)) {
        NodeGroup group;
        for (int c : scc) {
            // The group is appended only after this loop, so the present size is already its
            // index.
            groupOfComponent[static_cast<size_t>(c)] = static_cast<int>(plan.groups.size());
            for (int node : members[static_cast<size_t>(c)]) {
                plan.groupOf[static_cast<size_t>(node)] = static_cast<int>(plan.groups.size());
                plan.localIndex[static_cast<size_t>(node)] = static_cast<int>(group.nodes.size());
                group.nodes.push_back(node);
            }
        }
        plan.groups.push_back(std::move(group));
        plan.largest = std::max(plan.largest, plan.groups.back().nodes.size());
    }
    for (size_t i = 0; i < mos.size(); ++i) {
        int c = componentOfMos(mos[i]);
        if (c < 0) {
            continue;
        }
        int own = groupOfComponent[static_cast<size_t>(c)];
        NodeGroup& group = plan.groups[static_cast<size_t>(own)];
        // A gate at a fixed level gives -1, which matches neither branch below; the transistor is
        // still listed in its group.
        int gateGroup = plan.groupOf[static_cast<size_t>(mos[i].gate)];
        if (gateGroup == own) {
            group.feedback = group.feedback || !coupled[static_cast<size_t>(mos[i].gate)];
        } else if (gateGroup >= 0 && std::find(group.gates.begin(), group.gates.end(),
                                               mos[i].gate) == group.gates.end()) {
            group.gates.push_back(mos[i].gate);
        }
        group.mos.push_back(static_cast<int>(i));
    }
    for (size_t i = 0; i < links.size(); ++i) {
        // A resistor between two solved nodes has both ends in one group, so looking at one end
        // lists it exactly once.
        int node = solved(links[i].a) ? links[i].a : solved(links[i].b) ? links[i].b : -1;
        if (node >= 0) {
            plan.groups[static_cast<size_t>(plan.groupOf[static_cast<size_t>(node)])]
                .links.push_back(static_cast<int>(i));
        }
    }
    for (size_t bit = 0; bit < inputNodes.size(); ++bit) {
        int node = inputNodes[bit];
        if (solved(node)) {
            plan.groups[static_cast<size_t>(plan.groupOf[static_cast<size_t>(node)])]
                .inputs.push_back(static_cast<int>(bit));
        }
    }
    // Dependencies come first in the solving order, so one backward pass marks every group
    // that reaches a feedback group's gates.
    std::vector<bool> steers(plan.groups.size(), false);
    // A gate's group has a lower index than the group it drives, so its mark is set before the
    // pass reaches it. With a feedback group 1 gated from group 0, step 1 marks 0 and both end up
    // in rising.
    for (size_t g = plan.groups.size(); g-- > 0;) {
        steers[g] = steers[g] || plan.groups[g].feedback;
        if (steers[g]) {
            for (int gate : plan.groups[g].gates) {
                steers[static_cast<size_t>(plan.groupOf[static_cast<size_t>(gate)])] = true;
            }
        }
    }
    for (size_t g = 0; g < plan.groups.size(); ++g) {
        if (steers[g]) {
            plan.rising.push_back(static_cast<int>(g));
        }
    }
    return plan;
}
