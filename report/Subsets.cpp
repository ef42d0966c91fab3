#include "Subsets.h"

#include "Catalogue.h"
#include "NetlistModel.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>

bool dependsOnPredecessor(int defectClass) {
    return (defectClass & defectOpen) != 0 ||
           ((defectClass & defectShort) != 0 && (defectClass & defectStuckAt) == 0);
}

namespace {

// The requirements of the chosen methods, with the detection each one stands for.
struct Requirements {
    CoverProblem problem;
    std::vector<std::pair<Method, int>> owner; // per requirement: method and defect
};

Requirements requirementsOf(const ReportInput& input, const std::vector<Method>& chosen) {
    Requirements result;
    result.problem.vectorCount = static_cast<int>(input.inputs.size());
    const Circuit& circuit = circuitTable[input.circuit];
    for (Method method : chosen) {
        const DetectionGrid& grid = input.results[method]->detected;
        for (size_t d = 0; d < grid.size(); ++d) {
            CoverRequirement requirement;
            requirement.needsPredecessor =
                dependsOnPredecessor(circuit.cells[input.cells[d]].defectClass);
            for (size_t v = 0; v < grid[d].size(); ++v)
                if (grid[d][v])
                    requirement.vectors.push_back(static_cast<int>(v));
            if (!requirement.vectors.empty()) {
                result.problem.requirements.push_back(std::move(requirement));
                result.owner.push_back({method, static_cast<int>(d)});
            }
        }
    }
    return result;
}

// A subset replayed on the chip model, and extended where it loses a detection: the vectors
// before the detecting one in the file, nearest first, until the detection holds.
class SubsetReplay {
  public:
    // The most vectors before a detecting one that extension adds. A detection the model
    // does not give with all of them (and, within the file's first vectors, with the whole
    // file before it) is one where the model departs from the file.
    static constexpr int furthestBack = 256;

    SubsetReplay(const ReportInput& input, Requirements& requirements, const ChipSetup& chip)
        : input_(input), requirements_(requirements), chip_(chip),
          bytes_(packedInputs(input.inputs)),
          unconfirmed_(requirements.problem.requirements.size(), 0) {}

    // The requirements whose detection the subset (ascending) loses on the model.
    std::vector<size_t> lost(const std::vector<int>& subset) {
        std::vector<size_t> lost;
        const std::vector<uint8_t> inputs = inputsOf(subset);
        for (Method method : methods) {
            std::unique_ptr<NetlistModel> model;
            std::vector<uint8_t> reference;
            for (size_t r = 0; r < requirements_.owner.size(); ++r) {
                if (requirements_.owner[r].first != method || unconfirmed_[r])
                    continue;
                if (!model) {
                    model = std::make_unique<NetlistModel>(chip_.parameters, chip_.variation,
                                                           chip_.node);
                    reference = answers(*model, referenceCell(input_.circuit), inputs, method);
                }
                const int cell = input_.cells[static_cast<size_t>(requirements_.owner[r].second)];
                if (answers(*model, cell, inputs, method) == reference)
                    lost.push_back(r);
            }
        }
        return lost;
    }

    // Replays and extends until no detection is lost (or the model departs from the file).
    std::vector<int> extendUntilHeld(std::vector<int> subset) {
        for (;;) {
            const std::vector<size_t> losses = lost(subset);
            if (losses.empty())
                return subset;
            for (size_t r : losses)
                if (!unconfirmed_[r])
                    subset = extend(std::move(subset), r);
        }
    }

    // The windows learned so far, as requirements the integer programme can take.
    const CoverProblem& problem() const { return requirements_.problem; }

    std::vector<UnconfirmedDetection> unconfirmed() const {
        std::vector<UnconfirmedDetection> list;
        for (size_t r = 0; r < unconfirmed_.size(); ++r)
            if (unconfirmed_[r])
                list.push_back({requirements_.owner[r].first, requirements_.owner[r].second,
                                unconfirmedVector_.at(r)});
        return list;
    }

  private:
    std::vector<uint8_t> inputsOf(const std::vector<int>& subset) const {
        std::vector<uint8_t> inputs;
        inputs.reserve(subset.size());
        for (int v : subset)
            inputs.push_back(bytes_[static_cast<size_t>(v)]);
        return inputs;
    }

    std::vector<uint8_t> answers(NetlistModel& model, int cell, const std::vector<uint8_t>& inputs,
                                 Method method) const {
        const bool bicm = method == current;
        const unsigned mask =
            bicm ? 1u : (1u << circuitTable[input_.circuit].outputCount) - 1u;
        std::vector<uint8_t> results;
        results.reserve(inputs.size());
        for (uint8_t byte : inputs) {
            const uint8_t raw = model.answerCell(input_.circuit, cell, byte, bicm);
            results.push_back(static_cast<uint8_t>((bicm ? raw : raw >> 1) & mask));
        }
        return results;
    }

    bool holds(size_t r, const std::vector<int>& subset) const {
        const auto [method, defect] = requirements_.owner[r];
        return replayDetects(input_.circuit, input_.cells[static_cast<size_t>(defect)],
                             inputsOf(subset), method, chip_);
    }

    static std::vector<int> with(std::vector<int> subset, const std::vector<int>& added,
                                 size_t count) {
        subset.insert(subset.end(), added.begin(),
                      added.begin() + static_cast<std::ptrdiff_t>(count));
        std::sort(subset.begin(), subset.end());
        return subset;
    }

    std::vector<int> extend(std::vector<int> subset, size_t r) {
        CoverRequirement& requirement = requirements_.problem.requirements[r];
        std::vector<char> in(input_.inputs.size(), 0);
        for (int v : subset)
            in[static_cast<size_t>(v)] = 1;
        // The detecting vector of the subset with the longest run of its predecessors in it.
        size_t best = requirement.vectors.size();
        int bestRun = -1;
        for (size_t i = 0; i < requirement.vectors.size(); ++i) {
            const int v = requirement.vectors[i];
            if (!in[static_cast<size_t>(v)])
                continue;
            int run = 0;
            while (v - run - 1 >= 0 && in[static_cast<size_t>(v - run - 1)])
                ++run;
            if (run > bestRun) {
                bestRun = run;
                best = i;
            }
        }
        if (best == requirement.vectors.size()) {
            // No detecting vector is in (a programme's answer always holds one): nothing to
            // extend, so it is left as not confirmed rather than tried again.
            unconfirmed_[r] = 1;
            unconfirmedVector_[r] = -1;
            return subset;
        }
        const int v = requirement.vectors[best];
        // Its missing predecessors, nearest first, as far back as a cell's state can matter
        // (a replay of the whole file up to v would cost as much as the run).
        std::vector<int> missing;
        for (int u = v - 1; u >= std::max(0, v - furthestBack); --u)
            if (!in[static_cast<size_t>(u)])
                missing.push_back(u);
        // A few one by one; then whether all of them give the detection at all;
        // then in doubling steps, and the least count of the last step that holds.
        constexpr size_t oneByOne = 8;
        size_t count = 0;
        bool held = false;
        while (!held && count < std::min(oneByOne, missing.size()))
            held = holds(r, with(subset, missing, ++count));
        if (!held && !holds(r, with(subset, missing, missing.size()))) {
            unconfirmed_[r] = 1;
            unconfirmedVector_[r] = v;
            return subset;
        }
        if (!held) {
            size_t low = count, step = oneByOne;
            for (;;) {
                const size_t next = std::min(missing.size(), low + step);
                if (next == missing.size() || holds(r, with(subset, missing, next))) {
                    count = next;
                    break;
                }
                low = next;
                step *= 2;
            }
            // Some count in (low, count] is the first that holds; find the least by halving.
            size_t high = count;
            while (high - low > 1) {
                const size_t middle = low + (high - low) / 2;
                if (holds(r, with(subset, missing, middle)))
                    high = middle;
                else
                    low = middle;
            }
            count = high;
        }
        subset = with(std::move(subset), missing, count);
        // What the subset now holds before v is the window this detection needs.
        std::fill(in.begin(), in.end(), 0);
        for (int u : subset)
            in[static_cast<size_t>(u)] = 1;
        int start = v;
        while (start > 0 && in[static_cast<size_t>(start - 1)])
            --start;
        if (requirement.windows.empty()) {
            std::vector<int> windows;
            windows.reserve(requirement.vectors.size());
            for (size_t i = 0; i < requirement.vectors.size(); ++i)
                windows.push_back(windowOf(requirement, i));
            requirement.windows = std::move(windows);
        }
        // Files repeat their inputs: the same input detecting this defect elsewhere in the file
        // would fail the same way after other vectors, so it gets the same window.
        for (size_t i = 0; i < requirement.vectors.size(); ++i)
            if (bytes_[static_cast<size_t>(requirement.vectors[i])] == bytes_[static_cast<size_t>(v)])
                requirement.windows[i] = std::max(requirement.windows[i], v - start + 1);
        return subset;
    }

    const ReportInput& input_;
    Requirements& requirements_;
    ChipSetup chip_;
    std::vector<uint8_t> bytes_;
    std::vector<char> unconfirmed_;
    std::map<size_t, int> unconfirmedVector_;
};

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

VectorSubset confirmedSubset(const ReportInput& input, const std::vector<Method>& chosen,
                             const SubsetSettings& settings) {
    VectorSubset subset;
    Requirements requirements = requirementsOf(input, chosen);
    subset.greedy = greedyOrder(requirements.problem);
    const auto start = std::chrono::steady_clock::now();
    SubsetSolution solution = exactSubset(requirements.problem, settings.limits);
    subset.rounds = 1;
    subset.firstSize = static_cast<int>(solution.vectors.size());
    subset.exact = solution.vectors;
    subset.proven = solution.proven;
    subset.reminimised = true;
    if (!settings.replay || requirements.problem.requirements.empty())
        return subset;
    subset.setup = chipSetupText(settings.chip);
    SubsetReplay replay(input, requirements, settings.chip);
    const std::vector<int> extended = replay.extendUntilHeld(solution.vectors);
    if (extended != solution.vectors) {
        subset.exact = extended;
        subset.reminimised = false;
        subset.extendedBy = static_cast<int>(extended.size() - solution.vectors.size());
        // Again under the windows the replay showed, while the valve allows: an answer that
        // holds on replay as it is ends the search; one that needs extending teaches more.
        constexpr int mostRounds = 6;
        while (subset.rounds < mostRounds) {
            ExactLimits limits = settings.limits;
            limits.seconds = settings.limits.seconds - secondsSince(start);
            if (limits.seconds < 1)
                break;
            solution = exactSubset(replay.problem(), limits);
            ++subset.rounds;
            if (replay.lost(solution.vectors).empty()) {
                if (solution.vectors.size() <= subset.exact.size()) {
                    subset.exact = solution.vectors;
                    subset.proven = solution.proven;
                    subset.reminimised = true;
                    subset.extendedBy = 0;
                }
                break;
            }
            const std::vector<int> again = replay.extendUntilHeld(solution.vectors);
            if (again.size() < subset.exact.size()) {
                subset.exact = again;
                subset.proven = solution.proven;
                subset.extendedBy = static_cast<int>(again.size() - solution.vectors.size());
            }
        }
    }
    subset.unconfirmed = replay.unconfirmed();
    subset.confirmed = subset.unconfirmed.empty();
    return subset;
}

} // namespace

CoverProblem coverProblem(const ReportInput& input, const std::vector<Method>& chosen) {
    return requirementsOf(input, chosen).problem;
}

std::vector<VectorSubset> minimalSubsets(const ReportInput& input,
                                         const SubsetSettings& settings) {
    std::vector<std::pair<std::string, std::vector<Method>>> plans;
    for (Method method : methods)
        if (input.results[method])
            plans.push_back({methodNames[method], {method}});
    if (plans.size() == 2)
        plans.push_back({"both", {voltage, current}});
    std::vector<VectorSubset> subsets;
    for (const auto& [name, chosen] : plans) {
        VectorSubset subset = confirmedSubset(input, chosen, settings);
        subset.methods = name;
        subset.fileName = "subset-" + name + ".tst";
        subsets.push_back(std::move(subset));
    }
    return subsets;
}
