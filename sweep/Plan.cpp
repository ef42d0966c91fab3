#include "Plan.h"

#include "Catalogue.h"

#include <algorithm>
#include <cstdio>

std::string jobName(int circuit, Method method, Selection selection) {
    char number[16];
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
            job.circuitName = circuitTable[circuit.number].name;
            job.method = method;
            job.selection = selection;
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

std::vector<int> longestFirst(const std::vector<Job>& jobs, const std::vector<int>& which) {
    std::vector<int> order = which;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return jobs[std::size_t(a)].chunks() > jobs[std::size_t(b)].chunks();
    });
    return order;
}
