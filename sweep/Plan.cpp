/*
 * Builds the list of jobs, the texts written for it, and the split of jobs over boards. Jobs are
 * handled as indices into one vector, and their weight is the chunk count, cells times chunks per
 * cell. Sharing out starts with a greedy pass in longest-first order, improves the result by moves
 * and swaps, and sorts each share again at the end.
 */
#include "Plan.h"

#include "Catalogue.h"

#include <algorithm>
#include <cstdio>

std::string jobName(int circuit, Method method, Selection selection) {
    char number[16];
    // At least two digits: circuit 3 becomes c03.
    std::snprintf(number, sizeof number, "c%02d", circuit);
    return std::string(number) + "-" + methodName(method) + "-" + selectionName(selection);
}

int defectMask(Selection selection) {
    return selection == Selection::all ? defectStuckAt | defectShort | defectOpen : defectStuckAt;
}

std::vector<Job> planJobs(const std::vector<PlannedCircuit>& circuits,
                          const std::vector<Method>& methods, Selection selection) {
    std::vector<Job> jobs;
    for (const PlannedCircuit& circuit : circuits) {
        for (Method method : methods) {
            Job job;
            job.circuit = circuit.number;
            // The number is used directly as an index, so it has to be one of the table's.
            job.circuitName = circuitTable[circuit.number].name;
            job.method = method;
            job.selection = selection;
            // The 1 is the reference cell, which is run besides the selected ones.
            job.cells = 1 + selectedCellCount(circuit.number, defectMask(selection));
            job.vectors = circuit.vectors;
            job.name = jobName(job.circuit, method, selection);
            jobs.push_back(job);
        }
    }
    return jobs;
}

std::string planText(const std::vector<Job>& jobs) {
    std::string text;
    for (const Job& job : jobs) {
        text += job.name + "\n";
    }
    return text;
}

std::string exhaustiveVectors(int inputs) {
    // inputs must be small enough for the shift to fit an int. Two inputs give 4 lines: 00, 01,
    // 10, 11.
    const int count = 1 << inputs;
    std::string text = ".VECTORS " + std::to_string(count) + "\n\n.PATTERNS\n\n";
    for (int value = 0; value < count; ++value) {
        for (int bit = inputs - 1; bit >= 0; --bit) {
            text += (value >> bit & 1) ? '1' : '0';
        }
        text += '\n';
    }
    return text;
}

std::vector<std::vector<int>> balancedShares(const std::vector<Job>& jobs,
                                             const std::vector<int>& which, int boards) {
    // With no boards given there is still one share, since the searches below need an element to
    // point at.
    std::vector<std::vector<int>> shares(std::size_t(std::max(boards, 1)));
    std::vector<long> loads(shares.size(), 0);
    auto size = [&](int job) { return long(jobs[std::size_t(job)].chunks()); };
    for (int job : longestFirst(jobs, which)) {
        // Among equal loads the first board wins, which keeps the result the same from run to run.
        const std::size_t least =
            std::size_t(std::min_element(loads.begin(), loads.end()) - loads.begin());
        shares[least].push_back(job);
        loads[least] += size(job);
    }
    // Moves (b = -1) and swaps between the fullest board and another, the best each time.
    for (int round = 0; round < 1000; ++round) {
        const std::size_t top =
            std::size_t(std::max_element(loads.begin(), loads.end()) - loads.begin());
        // Only a change that leaves both boards below the present highest load counts. Jobs of 3,
        // 3, 2, 2, 2 chunks on two boards start as 3+2+2 and 3+2, loads 7 and 5. Moving a 2 only
        // gives 5 and 7, but swapping a 3 for a 2 gives 6 and 6.
        long best = loads[top];
        std::size_t bestOther = 0, bestA = 0;
        // -2 means nothing better was found; -1 is a plain move, and from 0 on it is the job that
        // comes back.
        long bestB = -2;
        for (std::size_t other = 0; other < shares.size(); ++other) {
            if (other == top) {
                continue;
            }
            for (std::size_t a = 0; a < shares[top].size(); ++a) {
                for (long b = -1; b < long(shares[other].size()); ++b) {
                    const long moved = size(shares[top][a]);
                    const long back = b < 0 ? 0 : size(shares[other][std::size_t(b)]);
                    const long worse =
                        std::max(loads[top] - moved + back, loads[other] + moved - back);
                    if (moved > back && worse < best) {
                        best = worse;
                        bestOther = other;
                        bestA = a;
                        bestB = b;
                    }
                }
            }
        }
        if (bestB == -2) {
            break;
        }
        const int moved = shares[top][bestA];
        shares[top].erase(shares[top].begin() + std::ptrdiff_t(bestA));
        shares[bestOther].push_back(moved);
        loads[top] -= size(moved);
        loads[bestOther] += size(moved);
        if (bestB >= 0) {
            // The moved job was appended at the end, so bestB still points at the job chosen in
            // the search.
            const int back = shares[bestOther][std::size_t(bestB)];
            shares[bestOther].erase(shares[bestOther].begin() + bestB);
            shares[top].push_back(back);
            loads[top] += size(back);
            loads[bestOther] -= size(back);
        }
    }
    // Moves and swaps append at the end, which breaks the longest-first order.
    for (std::vector<int>& share : shares) {
        share = longestFirst(jobs, share);
    }
    return shares;
}

std::vector<int> longestFirst(const std::vector<Job>& jobs, const std::vector<int>& which) {
    std::vector<int> order = which;
    // Stable, so jobs of equal size keep the order they have in `which`.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return jobs[std::size_t(a)].chunks() > jobs[std::size_t(b)].chunks();
    });
    return order;
}
