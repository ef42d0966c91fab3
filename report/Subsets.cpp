#include "Subsets.h"

#include "Catalogue.h"

bool dependsOnPredecessor(int defectClass) {
    return (defectClass & defectOpen) != 0 ||
           ((defectClass & defectShort) != 0 && (defectClass & defectStuckAt) == 0);
}

CoverProblem coverProblem(const ReportInput& input, const std::vector<Method>& chosen) {
    CoverProblem problem;
    problem.vectorCount = static_cast<int>(input.inputs.size());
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
            if (!requirement.vectors.empty())
                problem.requirements.push_back(std::move(requirement));
        }
    }
    return problem;
}

std::vector<VectorSubset> minimalSubsets(const ReportInput& input) {
    std::vector<std::pair<std::string, std::vector<Method>>> plans;
    for (Method method : methods)
        if (input.results[method])
            plans.push_back({methodNames[method], {method}});
    if (plans.size() == 2)
        plans.push_back({"both", {voltage, current}});
    std::vector<VectorSubset> subsets;
    for (const auto& [name, chosen] : plans) {
        const CoverProblem problem = coverProblem(input, chosen);
        SubsetSolution solution = exactSubset(problem);
        subsets.push_back({name, "subset-" + name + ".tst", std::move(solution.vectors),
                           solution.proven, greedyOrder(problem)});
    }
    return subsets;
}
