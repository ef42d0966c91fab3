#include "NextVectors.h"

#include "Catalogue.h"
#include "CellSimulator.h"

#include <map>
#include <memory>

namespace {

// A member of the class to split. A cell whose answer is a function of the byte alone answers
// from a table made once; the others keep a simulated cell, put back before each vector where
// the vectors before it left it, so that no trial simulates the chosen vectors again.
struct Member {
    std::vector<uint8_t> byByte;         // outputs per input byte; empty for the others
    std::unique_ptr<CellSimulator> cell; // the others
};

// Where a member stands after some vectors: the outputs they gave and where its cell is.
struct Standing {
    std::vector<uint8_t> outputs;
    CellState state;
};
using Standings = std::vector<Standing>; // per member

// A truth table records the outputs, not the pass bit.
uint8_t outputsOf(uint8_t answer) {
    return answer >> 1;
}

std::vector<Member> membersOf(int circuit, const std::vector<const char*>& names,
                              const ModelParameters& parameters, Standings& powerUp) {
    const unsigned vectorCount = 1u << circuitTable[circuit].inputCount;
    std::vector<Member> members;
    for (const char* name : names) {
        Member member;
        member.cell = std::make_unique<CellSimulator>(
            buildDefectNetlist(circuit, name, parameters), parameters);
        powerUp.push_back({{}, member.cell->state()});
        if (member.cell->answersByByte()) {
            for (unsigned v = 0; v < vectorCount; ++v) {
                member.byByte.push_back(
                    outputsOf(member.cell->answer(static_cast<uint8_t>(v), true)));
            }
            member.cell.reset();
        }
        members.push_back(std::move(member));
    }
    return members;
}

// Every member moved on from `from` by one more vector.
Standings after(std::vector<Member>& members, const Standings& from, uint8_t input) {
    Standings next = from;
    for (size_t m = 0; m < members.size(); ++m) {
        Member& member = members[m];
        if (member.cell) {
            member.cell->restore(from[m].state);
            next[m].outputs.push_back(outputsOf(member.cell->answer(input, true)));
            next[m].state = member.cell->state();
        } else {
            next[m].outputs.push_back(member.byByte[input]);
        }
    }
    return next;
}

// Sum of squared class sizes: the expected class size times the member count.
size_t splitCost(const Standings& standings) {
    std::map<std::vector<uint8_t>, size_t> sizes;
    for (const Standing& standing : standings) {
        ++sizes[standing.outputs];
    }
    size_t cost = 0;
    for (const auto& [answer, size] : sizes) {
        cost += size * size;
    }
    return cost;
}

} // namespace

std::vector<uint8_t> chooseNextVectors(int circuit, const std::vector<const char*>& names,
                                       const ModelParameters& parameters, int limit,
                                       const std::function<void(size_t)>& progress) {
    const unsigned vectorCount = 1u << circuitTable[circuit].inputCount;
    Standings chosenStandings;
    std::vector<Member> members = membersOf(circuit, names, parameters, chosenStandings);
    std::vector<uint8_t> chosen;
    size_t cost = splitCost(chosenStandings);
    while (static_cast<int>(chosen.size()) < limit && cost > names.size()) {
        if (progress) {
            progress(chosen.size());
        }
        std::vector<uint8_t> best;
        Standings bestStandings;
        size_t bestCost = cost;
        auto consider = [&](Standings standings, std::vector<uint8_t> trial) {
            if (const size_t trialCost = splitCost(standings); trialCost < bestCost) {
                bestCost = trialCost;
                best = std::move(trial);
                bestStandings = std::move(standings);
            }
        };
        for (unsigned v = 0; v < vectorCount; ++v) {
            consider(after(members, chosenStandings, static_cast<uint8_t>(v)),
                     {static_cast<uint8_t>(v)});
        }
        // No single vector helps from here: a pair may, when the first sets up what the
        // second shows.
        if (best.empty() && static_cast<int>(chosen.size()) + 2 <= limit) {
            for (unsigned first = 0; first < vectorCount; ++first) {
                const Standings afterFirst =
                    after(members, chosenStandings, static_cast<uint8_t>(first));
                for (unsigned second = 0; second < vectorCount; ++second) {
                    consider(after(members, afterFirst, static_cast<uint8_t>(second)),
                             {static_cast<uint8_t>(first), static_cast<uint8_t>(second)});
                }
            }
        }
        if (best.empty()) {
            break;
        }
        chosen.insert(chosen.end(), best.begin(), best.end());
        chosenStandings = std::move(bestStandings);
        cost = bestCost;
    }
    return chosen;
}

std::string nextVectorsFile(int circuit, const std::vector<uint8_t>& inputs) {
    const int inputCount = circuitTable[circuit].inputCount;
    std::string text = ".VECTORS " + std::to_string(inputs.size()) + "\n\n.PATTERNS\n\n";
    for (uint8_t input : inputs) {
        for (int bit = inputCount - 1; bit >= 0; --bit) {
            text += (input >> bit) & 1 ? '1' : '0';
        }
        text += '\n';
    }
    return text;
}
