#include "NextVectors.h"

#include "Catalogue.h"
#include "CellSimulator.h"
#include "Dictionary.h"

#include <map>

namespace {

// Sum of squared class sizes: the expected class size times the member count.
size_t splitCost(const std::vector<std::vector<uint8_t>>& outputs) {
    std::map<std::vector<uint8_t>, size_t> sizes;
    for (const std::vector<uint8_t>& answer : outputs) {
        ++sizes[answer];
    }
    size_t cost = 0;
    for (const auto& [answer, size] : sizes) {
        cost += size * size;
    }
    return cost;
}

// A member of the class to split. A cell whose answer is a function of the byte alone answers
// from a table made once; the others are simulated over each trial from power-up.
struct Member {
    const char* name;
    bool byByte = false;
    std::vector<uint8_t> outputs; // per input byte, when byByte
};

std::vector<Member> membersOf(int circuit, const std::vector<const char*>& names,
                              const ModelParameters& parameters) {
    const unsigned vectorCount = 1u << circuitTable[circuit].inputCount;
    std::vector<Member> members;
    for (const char* name : names) {
        Member member{name};
        CellSimulator cell(buildDefectNetlist(circuit, name, parameters), parameters);
        member.byByte = cell.answersByByte();
        if (member.byByte) {
            for (unsigned v = 0; v < vectorCount; ++v) {
                member.outputs.push_back(cell.answer(static_cast<uint8_t>(v), true) >> 1);
            }
        }
        members.push_back(std::move(member));
    }
    return members;
}

std::vector<std::vector<uint8_t>> outputsOver(int circuit, const std::vector<Member>& members,
                                              const ModelParameters& parameters,
                                              const std::vector<uint8_t>& inputs) {
    std::vector<std::vector<uint8_t>> outputs;
    for (const Member& member : members) {
        std::vector<uint8_t> answers;
        if (member.byByte) {
            for (uint8_t input : inputs) {
                answers.push_back(member.outputs[input]);
            }
        } else {
            answers = simulateCell(circuit, member.name, parameters, inputs);
            for (uint8_t& answer : answers) {
                answer >>= 1; // a truth table records the outputs, not the pass bit
            }
        }
        outputs.push_back(std::move(answers));
    }
    return outputs;
}

} // namespace

std::vector<uint8_t> chooseNextVectors(int circuit, const std::vector<const char*>& names,
                                       const ModelParameters& parameters, int limit,
                                       const std::function<void(size_t)>& progress) {
    const unsigned vectorCount = 1u << circuitTable[circuit].inputCount;
    const std::vector<Member> members = membersOf(circuit, names, parameters);
    std::vector<uint8_t> chosen;
    size_t cost = splitCost(outputsOver(circuit, members, parameters, chosen));
    while (static_cast<int>(chosen.size()) < limit && cost > names.size()) {
        if (progress) {
            progress(chosen.size());
        }
        std::vector<uint8_t> best;
        size_t bestCost = cost;
        for (unsigned v = 0; v < vectorCount; ++v) {
            std::vector<uint8_t> trial = chosen;
            trial.push_back(static_cast<uint8_t>(v));
            const size_t trialCost = splitCost(outputsOver(circuit, members, parameters, trial));
            if (trialCost < bestCost) {
                bestCost = trialCost;
                best = trial;
            }
        }
        // No single vector helps from here: a pair may, when the first sets up what the
        // second shows.
        if (best.empty() && static_cast<int>(chosen.size()) + 2 <= limit) {
            for (unsigned first = 0; first < vectorCount; ++first) {
                for (unsigned second = 0; second < vectorCount; ++second) {
                    std::vector<uint8_t> trial = chosen;
                    trial.push_back(static_cast<uint8_t>(first));
                    trial.push_back(static_cast<uint8_t>(second));
                    const size_t trialCost =
                        splitCost(outputsOver(circuit, members, parameters, trial));
                    if (trialCost < bestCost) {
                        bestCost = trialCost;
                        best = trial;
                    }
                }
            }
        }
        if (best.empty()) {
            break;
        }
        chosen = best;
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
