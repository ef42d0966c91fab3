#include "MinimalSubset.h"

#include "ReportError.h"

#include <glpk.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <queue>

int windowOf(const CoverRequirement& requirement, size_t i) {
    if (!requirement.windows.empty())
        return requirement.windows[i];
    return requirement.needsPredecessor ? 2 : 1;
}

int windowStart(const CoverRequirement& requirement, size_t i) {
    return std::max(0, requirement.vectors[i] - windowOf(requirement, i) + 1);
}

namespace {

struct ProblemDeleter {
    void operator()(glp_prob* problem) const { glp_delete_prob(problem); }
};

bool met(const CoverRequirement& requirement, const std::vector<char>& chosen) {
    for (size_t i = 0; i < requirement.vectors.size(); ++i) {
        const int v = requirement.vectors[i];
        if (!chosen[static_cast<size_t>(v)])
            continue;
        bool whole = true;
        for (int u = windowStart(requirement, i); u < v && whole; ++u)
            whole = chosen[static_cast<size_t>(u)] != 0;
        if (whole)
            return true;
    }
    return false;
}

// Whether meeting `strong` always meets `weak`: every detecting vector of `strong` detects for
// `weak` too, with a window no longer than `strong`'s.
bool implies(const CoverRequirement& strong, const CoverRequirement& weak) {
    if (strong.vectors.size() > weak.vectors.size())
        return false;
    for (size_t i = 0; i < strong.vectors.size(); ++i) {
        const auto at =
            std::lower_bound(weak.vectors.begin(), weak.vectors.end(), strong.vectors[i]);
        if (at == weak.vectors.end() || *at != strong.vectors[i])
            return false;
        const auto j = static_cast<size_t>(at - weak.vectors.begin());
        if (windowStart(weak, j) < windowStart(strong, i))
            return false;
    }
    return true;
}

// Leaves out every requirement that another one implies. Same solutions, fewer rows.
// Requirements whose window is the same for every vector (all but the few the replay taught)
// compare as bit sets of their vectors; a requirement implied but not found so only costs a row.
std::vector<const CoverRequirement*> strongestRequirements(const CoverProblem& problem) {
    const auto& all = problem.requirements;
    const size_t words = (static_cast<size_t>(problem.vectorCount) + 63) / 64;
    std::vector<std::vector<uint64_t>> bits(all.size());
    for (size_t r = 0; r < all.size(); ++r)
        if (all[r].windows.empty()) {
            bits[r].assign(words, 0);
            for (int v : all[r].vectors)
                bits[r][static_cast<size_t>(v) / 64] |= uint64_t{1} << (v % 64);
        }
    const auto impliesFast = [&](size_t strong, size_t weak) {
        const CoverRequirement &a = all[strong], &b = all[weak];
        if (a.vectors.size() > b.vectors.size() || windowOf(a, 0) < windowOf(b, 0))
            return false;
        const int first = a.vectors.front();
        if (!(bits[weak][static_cast<size_t>(first) / 64] & (uint64_t{1} << (first % 64))))
            return false;
        for (size_t w = static_cast<size_t>(first) / 64; w < words; ++w)
            if (bits[strong][w] & ~bits[weak][w])
                return false;
        return true;
    };
    const auto impliesAny = [&](size_t strong, size_t weak) {
        if (!bits[strong].empty() && !bits[weak].empty())
            return impliesFast(strong, weak);
        return implies(all[strong], all[weak]);
    };
    std::vector<const CoverRequirement*> kept;
    for (size_t i = 0; i < all.size(); ++i) {
        bool implied = false;
        for (size_t j = 0; j < all.size() && !implied; ++j) {
            if (i == j || !impliesAny(j, i))
                continue;
            // Of two equal requirements the first is kept.
            implied = !impliesAny(i, j) || j < i;
        }
        if (!implied)
            kept.push_back(&all[i]);
    }
    return kept;
}

using RequirementSet = std::vector<uint64_t>; // one bit per requirement kept

// Per vector, the requirements it meets: alone, once the vector before is chosen too, and
// (rarely: windows the chip model showed to be needed) after a longer window.
struct VectorMarks {
    size_t vectorCount = 0;
    size_t words = 0;
    std::vector<uint64_t> alone, afterPredecessor; // vectorCount x words
    struct LongWindow {
        int start, end; // the window, both ends chosen
        size_t requirement;
    };
    std::vector<LongWindow> longWindows;
    std::vector<std::vector<size_t>> longAt;  // per vector: long windows that end there
    std::vector<std::vector<size_t>> longIn;  // per vector: long windows that hold it
    std::vector<char> crossedByLongWindow;    // per cut c: a long window holds c - 1 and c

    const uint64_t* aloneAt(size_t v) const { return alone.data() + v * words; }
    const uint64_t* predecessorAt(size_t v) const { return afterPredecessor.data() + v * words; }
};

VectorMarks vectorMarks(const CoverProblem& problem,
                        const std::vector<const CoverRequirement*>& kept) {
    VectorMarks marks;
    marks.vectorCount = static_cast<size_t>(problem.vectorCount);
    marks.words = (kept.size() + 63) / 64;
    marks.alone.assign(marks.vectorCount * marks.words, 0);
    marks.afterPredecessor.assign(marks.vectorCount * marks.words, 0);
    marks.longAt.resize(marks.vectorCount);
    marks.longIn.resize(marks.vectorCount);
    marks.crossedByLongWindow.assign(marks.vectorCount + 1, 0);
    std::vector<int> crossings(marks.vectorCount + 2, 0);
    for (size_t r = 0; r < kept.size(); ++r) {
        const uint64_t bit = uint64_t{1} << (r % 64);
        for (size_t i = 0; i < kept[r]->vectors.size(); ++i) {
            const int v = kept[r]->vectors[i];
            const int start = windowStart(*kept[r], i);
            const auto at = static_cast<size_t>(v) * marks.words + r / 64;
            if (start == v) {
                marks.alone[at] |= bit;
            } else if (start == v - 1) {
                marks.afterPredecessor[at] |= bit;
            } else {
                const size_t id = marks.longWindows.size();
                marks.longWindows.push_back({start, v, r});
                marks.longAt[static_cast<size_t>(v)].push_back(id);
                for (int u = start; u <= v; ++u)
                    marks.longIn[static_cast<size_t>(u)].push_back(id);
                ++crossings[static_cast<size_t>(start) + 1];
                --crossings[static_cast<size_t>(v) + 1];
            }
        }
    }
    int running = 0;
    for (size_t c = 0; c <= marks.vectorCount; ++c) {
        running += crossings[c];
        marks.crossedByLongWindow[c] = running > 0;
    }
    return marks;
}

// A run of consecutive vectors: what it meets and what it costs.
struct Run {
    int start;
    int length;
};

int bitCount(const RequirementSet& set) {
    int bits = 0;
    for (uint64_t w : set)
        bits += std::popcount(w);
    return bits;
}

// Every run of consecutive vectors up to `longest` long, with what it meets on its own,
// keeping per distinct set of requirements the shortest run, and leaving out runs whose set
// another run at most as long holds too.
//
// This is exact: a smallest subset is a union of runs, and cost and coverage are additive over
// runs (a union of runs that touch meets at least what each meets, at no more cost); a run
// can be swapped for one that meets at least as much and costs no more. No run of a smallest
// subset is longer than the subset, so `longest` = the greedy subset's size misses none.
std::vector<std::pair<Run, RequirementSet>> candidateRuns(const VectorMarks& marks, int longest) {
    const size_t vectorCount = marks.vectorCount, words = marks.words;
    std::map<RequirementSet, Run> shortest;
    std::vector<RequirementSet> prefix(static_cast<size_t>(longest) + 1, RequirementSet(words));
    RequirementSet right(words);
    for (size_t start = 0; start < vectorCount; ++start) {
        for (size_t length = 1; length <= static_cast<size_t>(longest); ++length) {
            const size_t last = start + length - 1;
            if (last >= vectorCount)
                break;
            RequirementSet& met = prefix[length];
            const uint64_t* alone = marks.aloneAt(last);
            const uint64_t* predecessor = marks.predecessorAt(last);
            for (size_t w = 0; w < words; ++w)
                met[w] = prefix[length - 1][w] | alone[w] | (length > 1 ? predecessor[w] : 0);
            for (size_t id : marks.longAt[last]) {
                const auto& window = marks.longWindows[id];
                if (window.start >= static_cast<int>(start))
                    met[window.requirement / 64] |= uint64_t{1} << (window.requirement % 64);
            }
            if (length > 1) {
                // Cut in two at any inner vector, the run loses only what that vector meets
                // after its predecessor (and long windows across the cut, which forbid it).
                // When the two halves meet that anyway, they do all the run does at the same
                // cost, and so does any longer run from this start.
                bool splits = false;
                std::fill(right.begin(), right.end(), 0);
                for (size_t cut = last; cut > start && !splits; --cut) {
                    // `right` is what [cut + 1, last] meets; the half [cut, last] adds alone[cut].
                    const uint64_t* cutAlone = marks.aloneAt(cut);
                    const uint64_t* cutPredecessor = marks.predecessorAt(cut);
                    bool lost = marks.crossedByLongWindow[cut] != 0;
                    for (size_t w = 0; w < words && !lost; ++w)
                        lost = (cutPredecessor[w] &
                                ~(prefix[cut - start][w] | cutAlone[w] | right[w])) != 0;
                    splits = !lost;
                    for (size_t w = 0; w < words; ++w)
                        right[w] |= cutAlone[w] | cutPredecessor[w];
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
    std::sort(runs.begin(), runs.end(), [&](const auto& a, const auto& b) {
        if (a.first.length != b.first.length)
            return a.first.length < b.first.length;
        return bitCount(a.second) > bitCount(b.second);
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

// The lazy greedy pass over the requirements kept.
class LazyGreedy {
  public:
    explicit LazyGreedy(const VectorMarks& marks)
        : marks_(marks), chosen_(marks.vectorCount, 0), open_(marks.words, 0) {}

    std::vector<int> run(size_t requirementCount) {
        for (size_t r = 0; r < requirementCount; ++r)
            open_[r / 64] |= uint64_t{1} << (r % 64);
        remaining_ = requirementCount;
        const size_t moves = 2 * marks_.vectorCount + marks_.longWindows.size();
        for (size_t move = 0; move < moves; ++move)
            push(move);
        std::vector<int> order;
        while (remaining_ > 0 && !heap_.empty()) {
            const Entry top = heap_.top();
            heap_.pop();
            const Entry now = score(top.move);
            if (now.gain == 0)
                continue;
            if (better(top, now)) {
                heap_.push(now); // stale: its score fell since it was pushed
                continue;
            }
            take(top.move, order);
        }
        return order;
    }

  private:
    struct Entry {
        int gain;
        int cost;
        size_t move;
    };
    // Higher gain per vector first; among equals the lower move (earlier vector, alone
    // before the pair ending there).
    static bool better(const Entry& a, const Entry& b) {
        const long long left = static_cast<long long>(a.gain) * b.cost;
        const long long right = static_cast<long long>(b.gain) * a.cost;
        if (left != right)
            return left > right;
        return a.move < b.move;
    }
    struct Worse {
        bool operator()(const Entry& a, const Entry& b) const { return better(b, a); }
    };

    // Move 2v: vector v alone; 2v + 1: v - 1 and v; past 2 x vectors: a long window.
    std::pair<int, int> window(size_t move) const {
        if (move >= 2 * marks_.vectorCount) {
            const auto& w = marks_.longWindows[move - 2 * marks_.vectorCount];
            return {w.start, w.end};
        }
        const int v = static_cast<int>(move / 2);
        return {move % 2 ? v - 1 : v, v};
    }

    // What taking the move's missing vectors would newly meet, by an open requirement count.
    Entry score(size_t move) {
        const auto [first, last] = window(move);
        const bool single = move < 2 * marks_.vectorCount;
        if (first < 0 || (single && chosen_[static_cast<size_t>(last)]))
            return {0, 1, move};
        if (single && move % 2 && chosen_[static_cast<size_t>(first)])
            return {0, 1, move}; // a pair whose first vector is in already is the single move
        std::vector<size_t> added;
        for (int u = first; u <= last; ++u)
            if (!chosen_[static_cast<size_t>(u)])
                added.push_back(static_cast<size_t>(u));
        if (added.empty())
            return {0, 1, move};
        for (size_t u : added)
            chosen_[u] = 1;
        newly_.assign(marks_.words, 0);
        collect(added, newly_);
        for (size_t u : added)
            chosen_[u] = 0;
        int gain = 0;
        for (size_t w = 0; w < marks_.words; ++w)
            gain += std::popcount(newly_[w] & open_[w]);
        return {gain, static_cast<int>(added.size()), move};
    }

    // Requirements met with `added` chosen (already marked in chosen_) that involve them.
    void collect(const std::vector<size_t>& added, RequirementSet& into) const {
        const size_t words = marks_.words;
        for (size_t u : added) {
            const uint64_t* alone = marks_.aloneAt(u);
            for (size_t w = 0; w < words; ++w)
                into[w] |= alone[w];
            if (u > 0 && chosen_[u - 1]) {
                const uint64_t* predecessor = marks_.predecessorAt(u);
                for (size_t w = 0; w < words; ++w)
                    into[w] |= predecessor[w];
            }
            if (u + 1 < marks_.vectorCount && chosen_[u + 1]) {
                const uint64_t* next = marks_.predecessorAt(u + 1);
                for (size_t w = 0; w < words; ++w)
                    into[w] |= next[w];
            }
            for (size_t id : marks_.longIn[u]) {
                const auto& window = marks_.longWindows[id];
                bool whole = true;
                for (int x = window.start; x <= window.end && whole; ++x)
                    whole = chosen_[static_cast<size_t>(x)] != 0;
                if (whole)
                    into[window.requirement / 64] |= uint64_t{1} << (window.requirement % 64);
            }
        }
    }

    void push(size_t move) {
        const Entry entry = score(move);
        if (entry.gain > 0)
            heap_.push(entry);
    }

    void take(size_t move, std::vector<int>& order) {
        const auto [first, last] = window(move);
        std::vector<size_t> added;
        for (int u = first; u <= last; ++u)
            if (!chosen_[static_cast<size_t>(u)]) {
                added.push_back(static_cast<size_t>(u));
                order.push_back(u);
            }
        for (size_t u : added)
            chosen_[u] = 1;
        RequirementSet newly(marks_.words, 0);
        collect(added, newly);
        for (size_t w = 0; w < marks_.words; ++w) {
            const uint64_t closed = newly[w] & open_[w];
            remaining_ -= static_cast<size_t>(std::popcount(closed));
            open_[w] &= ~closed;
        }
        // Scores fall as requirements close, which the lazy check catches; they rise only
        // for moves beside the vectors just taken, which are scored afresh here.
        for (size_t u : added) {
            for (size_t v : {u + 1, u + 2})
                if (v < marks_.vectorCount) {
                    push(2 * v);
                    push(2 * v + 1);
                }
            if (u > 0)
                push(2 * (u - 1));
            for (size_t id : marks_.longIn[u])
                push(2 * marks_.vectorCount + id);
        }
    }

    const VectorMarks& marks_;
    std::vector<char> chosen_;
    RequirementSet open_;
    RequirementSet newly_;
    size_t remaining_ = 0;
    std::priority_queue<Entry, std::vector<Entry>, Worse> heap_;
};

std::vector<int> greedyOver(const VectorMarks& marks, size_t requirementCount) {
    return LazyGreedy(marks).run(requirementCount);
}

struct SolverWatch {
    const ExactLimits* limits;
    std::chrono::steady_clock::time_point start;
};

extern "C" void solverCallback(glp_tree* tree, void* info) {
    const auto* watch = static_cast<const SolverWatch*>(info);
    if (glp_ios_reason(tree) != GLP_ISELECT || !watch->limits->progress)
        return;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - watch->start).count();
    glp_prob* problem = glp_ios_get_prob(tree);
    const double best = glp_mip_status(problem) == GLP_FEAS ? glp_mip_obj_val(problem) : 0;
    const int node = glp_ios_best_node(tree);
    const double bound = node ? glp_ios_node_bound(tree, node) : best;
    watch->limits->progress(seconds, best, bound);
}

} // namespace

bool coversAll(const CoverProblem& problem, const std::vector<int>& chosen) {
    std::vector<char> in(static_cast<size_t>(problem.vectorCount), 0);
    for (int v : chosen)
        in[static_cast<size_t>(v)] = 1;
    return std::all_of(problem.requirements.begin(), problem.requirements.end(),
                       [&](const CoverRequirement& r) { return met(r, in); });
}

SubsetSolution exactSubset(const CoverProblem& problem, const ExactLimits& limits) {
    if (problem.requirements.empty())
        return {};
    const std::vector<const CoverRequirement*> kept = strongestRequirements(problem);
    const VectorMarks marks = vectorMarks(problem, kept);
    std::vector<int> greedy = greedyOver(marks, kept.size());
    const int longest = static_cast<int>(greedy.size());
    auto runs = candidateRuns(marks, longest);
    // Past the limit the programme is more than the solver finishes in reasonable time
    // (files of random marks give that); it then gets the runs that meet most per vector and
    // its answer is not proven smallest.
    const bool restricted = runs.size() > limits.runLimit;
    if (restricted) {
        const auto worth = [](const std::pair<Run, RequirementSet>& run) {
            return double(bitCount(run.second)) / run.first.length;
        };
        std::stable_sort(runs.begin(), runs.end(),
                         [&](const auto& a, const auto& b) { return worth(a) > worth(b); });
        runs.resize(limits.runLimit);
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
    parameters.tm_lim = static_cast<int>(limits.seconds * 1000);
    SolverWatch watch{&limits, std::chrono::steady_clock::now()};
    parameters.cb_func = solverCallback;
    parameters.cb_info = &watch;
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
    if (solution.vectors.size() <= fallback.vectors.size())
        return solution;
    return fallback;
}

std::vector<int> greedyOrder(const CoverProblem& problem) {
    if (problem.requirements.empty())
        return {};
    const std::vector<const CoverRequirement*> kept = strongestRequirements(problem);
    return greedyOver(vectorMarks(problem, kept), kept.size());
}
