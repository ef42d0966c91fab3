#include "MinimalSubset.h"

#include "ReportError.h"

#include <glpk.h>

#include <algorithm>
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

} // namespace

bool coversAll(const CoverProblem& problem, const std::vector<int>& chosen) {
    std::vector<char> in(static_cast<size_t>(problem.vectorCount), 0);
    for (int v : chosen)
        in[static_cast<size_t>(v)] = 1;
    return std::all_of(problem.requirements.begin(), problem.requirements.end(),
                       [&](const CoverRequirement& r) { return met(r, in); });
}

std::vector<int> exactSubset(const CoverProblem& problem) {
    if (problem.requirements.empty())
        return {};
    const auto vectorCount = static_cast<size_t>(problem.vectorCount);
    glp_term_out(GLP_OFF);
    std::unique_ptr<glp_prob, ProblemDeleter> lp(glp_create_prob());
    glp_set_obj_dir(lp.get(), GLP_MIN);

    // Columns only for the vectors that can matter: x_v for a vector that detects, or that
    // stands before a vector that needs it; p_v (x_v and x_(v-1) both taken) where a
    // requirement needs the pair.
    std::vector<int> vectorColumn(vectorCount, 0), pairColumn(vectorCount, 0);
    const auto column = [&](std::vector<int>& columns, size_t v, double cost) {
        if (columns[v] == 0) {
            columns[v] = glp_add_cols(lp.get(), 1);
            glp_set_col_kind(lp.get(), columns[v], GLP_BV);
            glp_set_obj_coef(lp.get(), columns[v], cost);
        }
        return columns[v];
    };
    std::vector<int> rowIndex{0}, columnIndex{0};
    std::vector<double> value{0};
    const auto entry = [&](int row, int col, double coefficient) {
        rowIndex.push_back(row);
        columnIndex.push_back(col);
        value.push_back(coefficient);
    };
    const auto addRow = [&](int type, double bound) {
        const int row = glp_add_rows(lp.get(), 1);
        glp_set_row_bnds(lp.get(), row, type, bound, bound);
        return row;
    };
    for (const CoverRequirement& requirement : problem.requirements) {
        std::vector<int> columns;
        for (int v : requirement.vectors) {
            const auto at = static_cast<size_t>(v);
            if (!requirement.needsPredecessor || v == 0) {
                columns.push_back(column(vectorColumn, at, 1));
                continue;
            }
            if (pairColumn[at] == 0) {
                const int pair = column(pairColumn, at, 0);
                for (size_t member : {at, at - 1}) {
                    const int row = addRow(GLP_UP, 0); // p_v - x <= 0
                    entry(row, pair, 1);
                    entry(row, column(vectorColumn, member, 1), -1);
                }
            }
            columns.push_back(pairColumn[at]);
        }
        const int row = addRow(GLP_LO, 1);
        for (int col : columns)
            entry(row, col, 1);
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
    std::vector<int> chosen;
    for (size_t v = 0; v < vectorCount; ++v)
        if (vectorColumn[v] != 0 && glp_mip_col_val(lp.get(), vectorColumn[v]) > 0.5)
            chosen.push_back(static_cast<int>(v));
    return chosen;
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
