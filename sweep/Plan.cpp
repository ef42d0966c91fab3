#include "Plan.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

std::string jobName(int circuit, Method method, Selection selection) {
    char number[16];
    std::snprintf(number, sizeof number, "c%02d", circuit);
    return std::string(number) + "-" + methodName(method) + "-" + selectionName(selection);
}

std::vector<std::string> jobArguments(const Job& job, const std::string& kerbittest,
                                      const std::string& resultPath) {
    std::vector<std::string> argv{kerbittest, "-circuit", std::to_string(job.circuit),
                                  job.selection == Selection::all ? "-all_defects"
                                                                  : "-saf_defects"};
    if (job.method == Method::current) {
        argv.push_back("-bicm");
    }
    argv.insert(argv.end(), {"-tst", resultPath, job.vectorFile});
    return argv;
}

std::vector<Job> planJobs(const std::vector<PlannedCircuit>& circuits,
                          const std::vector<Method>& methods, Selection selection) {
    std::vector<Job> jobs;
    for (const PlannedCircuit& circuit : circuits) {
        for (Method method : methods) {
            Job job;
            job.circuit = circuit.info.number;
            job.circuitName = circuit.info.name;
            job.method = method;
            job.selection = selection;
            job.cells = 1 + circuit.defectCells;
            job.vectors = circuit.vectors;
            job.vectorFile = circuit.vectorFile;
            job.name = jobName(job.circuit, method, selection);
            jobs.push_back(job);
        }
    }
    return jobs;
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

int declaredVectorCount(const std::string& text) {
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        const std::size_t start = line.find_first_not_of(" \t\v\f");
        if (start != std::string::npos && line.compare(start, 8, ".VECTORS") == 0) {
            const long count = std::strtol(line.c_str() + start + 8, nullptr, 10);
            return count > 0 && count < (1L << 30) ? int(count) : 0;
        }
    }
    return 0;
}
