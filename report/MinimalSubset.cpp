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
    RequirementSet met(words);
    for (size_t start = 0; start < vectorCount; ++start) {
        met = alone[start];
        for (size_t length = 1; length <= static_cast<size_t>(longest); ++length) {
            if (length > 1) {
                const size_t last = start + length - 1;
                if (last >= vectorCount)
                    break;
                bool grew = false;
                for (size_t w = 0; w < words; ++w) {
                    const uint64_t before = met[w];
                    met[w] |= alone[last][w] | afterPredecessor[last][w];
                    grew = grew || met[w] != before;
                }
                if (!grew)
                    continue; // the shorter run meets as much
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
    std::vector<std::pair<Run, RequirementSet>> needed;
    for (const auto& candidate : runs) {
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

std::vector<int> exactSubset(const CoverProblem& problem) {
    if (problem.requirements.empty())
        return {};
    const std::vector<const CoverRequirement*> kept = strongestRequirements(problem);
    const int longest = static_cast<int>(greedyOrder(problem).size());
    const auto runs = candidateRuns(problem, kept, longest);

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
    const int status = glp_intopt(lp.get(), &parameters);
    if (status != 0 || glp_mip_status(lp.get()) != GLP_OPT)
        throw ReportError("the integer programming solver found no smallest vector subset");
    std::vector<char> chosen(static_cast<size_t>(problem.vectorCount), 0);
    for (size_t c = 0; c < runs.size(); ++c)
        if (glp_mip_col_val(lp.get(), static_cast<int>(c) + 1) > 0.5)
            for (int v = 0; v < runs[c].first.length; ++v)
                chosen[static_cast<size_t>(runs[c].first.start + v)] = 1;
    std::vector<int> subset;
    for (size_t v = 0; v < chosen.size(); ++v)
        if (chosen[v])
            subset.push_back(static_cast<int>(v));
    return subset;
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
