#include "MinimalSubset.h"

#include "ReportError.h"

#include <glpk.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <map>
#include <memory>

namespace {

struct ProblemDeleter {
    void operator()(glp_prob* problem) const { glp_delete_prob(problem); }
};

// Whether the requirement is met by vector v given the chosen set.
bool meets(const CoverRequirement& requirement, int v, const std::vector<char>& chosen) {
    return chosen[static_cast<size_t>(v)] &&
           (!requirement.needsPredecessor || v == 0 || chosen[static_cast<size_t>(v - 1)]);
}

bool met(const CoverRequirement& requirement, const std::vector<char>& chosen) {
    return std::any_of(requirement.vectors.begin(), requirement.vectors.end(),
                       [&](int v) { return meets(requirement, v, chosen); });
}

// Leaves out every requirement that another one implies: meeting r meets r' when r's vectors
// are among r''s and r needs its predecessor wherever r' does. Same solutions, fewer rows.
std::vector<const CoverRequirement*> strongestRequirements(const CoverProblem& problem) {
    std::vector<const CoverRequirement*> kept;
    const auto& all = problem.requirements;
    for (size_t i = 0; i < all.size(); ++i) {
        bool implied = false;
        for (size_t j = 0; j < all.size() && !implied; ++j) {
            if (i == j || (!all[j].needsPredecessor && all[i].needsPredecessor))
                continue;
            const bool within = std::includes(all[i].vectors.begin(), all[i].vectors.end(),
                                              all[j].vectors.begin(), all[j].vectors.end());
            // Of two equal requirements the first is kept.
            const bool equal = within && all[i].vectors.size() == all[j].vectors.size() &&
                               all[i].needsPredecessor == all[j].needsPredecessor;
            implied = within && (!equal || j < i);
        }
        if (!implied)
            kept.push_back(&all[i]);
    }
    return kept;
}

} // namespace

bool coversAll(const CoverProblem& problem, const std::vector<int>& chosen) {
    std::vector<char> in(static_cast<size_t>(problem.vectorCount), 0);
    for (int v : chosen)
        in[static_cast<size_t>(v)] = 1;
    return std::all_of(problem.requirements.begin(), problem.requirements.end(),
                       [&](const CoverRequirement& r) { return met(r, in); });
}

namespace {

using RequirementSet = std::vector<uint64_t>; // one bit per requirement kept

// A run of consecutive vectors: what it meets and what it costs.
struct Run {
    int start;
    int length;
};

// Every run of consecutive vectors up to `longest` long, with what it meets on its own,
// keeping per distinct set of requirements the shortest run, and leaving out runs whose set
// another run at most as long holds too.
//
// This is exact: a smallest subset is a union of runs, and cost and coverage are additive over
// runs (a union of runs that touch meets at least what each meets, at no more cost); a run
// can be swapped for one that meets at least as much and costs no more. No run of a smallest
// subset is longer than the subset, so `longest` = the greedy subset's size misses none.
std::vector<std::pair<Run, RequirementSet>>
candidateRuns(const CoverProblem& problem, const std::vector<const CoverRequirement*>& kept,
              int longest) {
    const auto vectorCount = static_cast<size_t>(problem.vectorCount);
    const size_t words = (kept.size() + 63) / 64;
    // alone[v]: met by v itself; afterPredecessor[v]: met by v once v - 1 is in the run too.
    std::vector<RequirementSet> alone(vectorCount, RequirementSet(words, 0)),
        afterPredecessor(vectorCount, RequirementSet(words, 0));
    for (size_t r = 0; r < kept.size(); ++r)
        for (int v : kept[r]->vectors) {
            const bool needs = kept[r]->needsPredecessor && v > 0;
            (needs ? afterPredecessor : alone)[static_cast<size_t>(v)][r / 64] |= uint64_t{1}
                                                                                  << (r % 64);
        }
    std::map<RequirementSet, Run> shortest;
    std::vector<RequirementSet> prefix(static_cast<size_t>(longest) + 1, RequirementSet(words));
    RequirementSet right(words);
    for (size_t start = 0; start < vectorCount; ++start) {
        prefix[1] = alone[start];
        for (size_t length = 1; length <= static_cast<size_t>(longest); ++length) {
            const size_t last = start + length - 1;
            if (last >= vectorCount)
                break;
            RequirementSet& met = prefix[length];
            if (length > 1) {
                for (size_t w = 0; w < words; ++w)
                    met[w] = prefix[length - 1][w] | alone[last][w] | afterPredecessor[last][w];
                // Cut in two at any inner vector, the run loses only what that vector meets
                // after its predecessor. When the two halves meet that anyway, they do all the
                // run does at the same cost, and so does any longer run from this start.
                bool splits = false;
                std::fill(right.begin(), right.end(), 0);
                for (size_t cut = last; cut > start && !splits; --cut) {
                    // `right` is what [cut + 1, last] meets; the half [cut, last] adds alone[cut].
                    bool lost = false;
                    for (size_t w = 0; w < words && !lost; ++w)
                        lost = (afterPredecessor[cut][w] &
                                ~(prefix[cut - start][w] | alone[cut][w] | right[w])) != 0;
                    splits = !lost;
                    for (size_t w = 0; w < words; ++w)
                        right[w] |= alone[cut][w] | afterPredecessor[cut][w];
                }
                if (splits)
                    break;
            }
            if (std::all_of(met.begin(), met.end(), [](uint64_t w) { return w == 0; }))
                continue;
            const auto [at, added] =
                shortest.try_emplace(met, Run{static_cast<int>(start), static_cast<int>(length)});
            if (!added && at->second.length > static_cast<int>(length))
                at->second = Run{static_cast<int>(start), static_cast<int>(length)};
        }
    }
    // Shortest first, and among equals the ones that meet most, so that a run is checked
    // against every run that could make it needless.
    std::vector<std::pair<Run, RequirementSet>> runs;
    for (const auto& [set, run] : shortest)
        runs.push_back({run, set});
    const auto count = [](const RequirementSet& set) {
        int bits = 0;
        for (uint64_t w : set)
            bits += std::popcount(w);
        return bits;
    };
    std::sort(runs.begin(), runs.end(), [&](const auto& a, const auto& b) {
        if (a.first.length != b.first.length)
            return a.first.length < b.first.length;
        return count(a.second) > count(b.second);
    });
    // Leaving dominated runs out only makes the programme smaller; past a budget of
    // comparisons the rest go in as they are.
    std::vector<std::pair<Run, RequirementSet>> needed;
    uint64_t comparisons = 0;
    constexpr uint64_t comparisonBudget = 30'000'000;
    for (const auto& candidate : runs) {
        comparisons += needed.size();
        if (comparisons > comparisonBudget) {
            needed.push_back(candidate);
            continue;
        }
        const bool covered = std::any_of(needed.begin(), needed.end(), [&](const auto& other) {
            for (size_t w = 0; w < words; ++w)
                if ((candidate.second[w] & ~other.second[w]) != 0)
                    return false;
            return true;
        });
        if (!covered)
            needed.push_back(candidate);
    }
    return needed;
}

} // namespace

SubsetSolution exactSubset(const CoverProblem& problem, double secondsAllowed) {
    if (problem.requirements.empty())
        return {};
    const std::vector<const CoverRequirement*> kept = strongestRequirements(problem);
    std::vector<int> greedy = greedyOrder(problem);
    const int longest = static_cast<int>(greedy.size());
    auto runs = candidateRuns(problem, kept, longest);
    // Past this many runs the programme is more than the solver finishes in reasonable time
    // (files of random marks give that); it then gets the runs that meet most per vector and
    // its answer is not proven smallest.
    constexpr size_t runLimit = 20000;
    const bool restricted = runs.size() > runLimit;
    if (restricted) {
        const auto worth = [](const std::pair<Run, RequirementSet>& run) {
            int bits = 0;
            for (uint64_t w : run.second)
                bits += std::popcount(w);
            return double(bits) / run.first.length;
        };
        std::stable_sort(runs.begin(), runs.end(),
                         [&](const auto& a, const auto& b) { return worth(a) > worth(b); });
        runs.resize(runLimit);
    }
    std::sort(greedy.begin(), greedy.end());
    const SubsetSolution fallback{greedy, false};

    // A weighted set cover: one 0-1 column per run, costing its length; one row per
    // requirement, met by at least one chosen run.
    glp_term_out(GLP_OFF);
    std::unique_ptr<glp_prob, ProblemDeleter> lp(glp_create_prob());
    glp_set_obj_dir(lp.get(), GLP_MIN);
    glp_add_rows(lp.get(), static_cast<int>(kept.size()));
    for (int row = 1; row <= static_cast<int>(kept.size()); ++row)
        glp_set_row_bnds(lp.get(), row, GLP_LO, 1, 1);
    glp_add_cols(lp.get(), static_cast<int>(runs.size()));
    std::vector<int> rowIndex{0}, columnIndex{0};
    std::vector<double> value{0};
    for (size_t c = 0; c < runs.size(); ++c) {
        const int column = static_cast<int>(c) + 1;
        glp_set_col_kind(lp.get(), column, GLP_BV);
        glp_set_obj_coef(lp.get(), column, runs[c].first.length);
        for (size_t r = 0; r < kept.size(); ++r)
            if (runs[c].second[r / 64] & (uint64_t{1} << (r % 64))) {
                rowIndex.push_back(static_cast<int>(r) + 1);
                columnIndex.push_back(column);
                value.push_back(1);
            }
    }
    glp_load_matrix(lp.get(), static_cast<int>(value.size() - 1), rowIndex.data(),
                    columnIndex.data(), value.data());
    glp_iocp parameters;
    glp_init_iocp(&parameters);
    parameters.presolve = GLP_ON;
    parameters.msg_lev = GLP_MSG_OFF;
    parameters.tm_lim = static_cast<int>(secondsAllowed * 1000);
    const int status = glp_intopt(lp.get(), &parameters);
    const int found = glp_mip_status(lp.get());
    const bool solved = found == GLP_OPT || found == GLP_FEAS;
    if ((status == GLP_ETMLIM || restricted) && !solved)
        return fallback; // a restricted set of runs may meet not every requirement
    if ((status != 0 && status != GLP_ETMLIM) || !solved)
        throw ReportError("the integer programming solver found no smallest vector subset");
    std::vector<char> chosen(static_cast<size_t>(problem.vectorCount), 0);
    for (size_t c = 0; c < runs.size(); ++c)
        if (glp_mip_col_val(lp.get(), static_cast<int>(c) + 1) > 0.5)
            for (int v = 0; v < runs[c].first.length; ++v)
                chosen[static_cast<size_t>(runs[c].first.start + v)] = 1;
    SubsetSolution solution;
    solution.proven = status == 0 && found == GLP_OPT && !restricted;
    for (size_t v = 0; v < chosen.size(); ++v)
        if (chosen[v])
            solution.vectors.push_back(static_cast<int>(v));
    return solution.vectors.size() <= fallback.vectors.size() ? solution : fallback;
}

std::vector<int> greedyOrder(const CoverProblem& problem) {
    const auto vectorCount = static_cast<size_t>(problem.vectorCount);
    std::vector<char> chosen(vectorCount, 0);
    std::vector<char> open(problem.requirements.size(), 1);
    std::vector<int> order;
    // Per vector, the requirements it can serve.
    std::vector<std::vector<size_t>> serves(vectorCount);
    for (size_t r = 0; r < problem.requirements.size(); ++r)
        for (int v : problem.requirements[r].vectors)
            serves[static_cast<size_t>(v)].push_back(r);
    // Requirements that taking `added` would meet: only vectors in `added` and the one after
    // each can newly meet a requirement. Counted once each with the help of a stamp.
    std::vector<size_t> stamp(problem.requirements.size(), 0);
    size_t round = 0;
    const auto gain = [&](std::initializer_list<size_t> added) {
        ++round;
        for (size_t v : added)
            chosen[v] = 1;
        int met = 0;
        for (size_t v : added)
            for (size_t w : {v, v + 1})
                if (w < vectorCount && chosen[w])
                    for (size_t r : serves[w])
                        if (open[r] && stamp[r] != round &&
                            meets(problem.requirements[r], static_cast<int>(w), chosen)) {
                            stamp[r] = round;
                            ++met;
                        }
        for (size_t v : added)
            chosen[v] = 0;
        return met;
    };
    size_t remaining = problem.requirements.size();
    while (remaining > 0) {
        // Score by requirements met per vector added; taking v - 1 with v is one choice too.
        double bestScore = 0;
        std::vector<size_t> best;
        for (size_t v = 0; v < vectorCount; ++v) {
            if (chosen[v])
                continue;
            if (const int alone = gain({v}); alone > bestScore) {
                bestScore = alone;
                best = {v};
            }
            if (v > 0 && !chosen[v - 1])
                if (const double paired = gain({v - 1, v}) / 2.0; paired > bestScore) {
                    bestScore = paired;
                    best = {v - 1, v};
                }
        }
        if (best.empty())
            break; // nothing left can be met (cannot happen for requirements from a full set)
        for (size_t v : best) {
            chosen[v] = 1;
            order.push_back(static_cast<int>(v));
        }
        for (size_t v : best)
            for (size_t w : {v, v + 1})
                if (w < vectorCount && chosen[w])
                    for (size_t r : serves[w])
                        if (open[r] &&
                            meets(problem.requirements[r], static_cast<int>(w), chosen)) {
                            open[r] = 0;
                            --remaining;
                        }
    }
    return order;
}
