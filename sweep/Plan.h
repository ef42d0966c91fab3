// A campaign's jobs: one per circuit and method, each one run of kerbittest.
#pragma once

#include "SweepOptions.h"
#include "ToolCatalogue.h"

#include <string>
#include <vector>

struct Job {
    int circuit = 0;
    std::string circuitName;
    Method method = Method::voltage;
    Selection selection = Selection::all;
    int cells = 0;          // the reference cell and every cell tested
    int vectors = 0;        // as the vector file declares them (0: not known)
    std::string vectorFile; // the campaign's copy, or the circuit's exhaustive file
    std::string name;       // "c11-voltage-all": the stem of its result and console files

    int chunks() const { return cells * ((vectors + 31) / 32); }
};

// The stem of a job's files: circuit number, method and selection.
std::string jobName(int circuit, Method method, Selection selection);

// kerbittest's arguments for a job that writes its result to `resultPath`.
std::vector<std::string> jobArguments(const Job& job, const std::string& kerbittest,
                                      const std::string& resultPath);

// One circuit as the plan needs it.
struct PlannedCircuit {
    CircuitInfo info;
    int defectCells = 0; // cells of the campaign's selection
    int vectors = 0;
    std::string vectorFile;
};

// Circuits in the given order, then methods in the given order.
std::vector<Job> planJobs(const std::vector<PlannedCircuit>& circuits,
                          const std::vector<Method>& methods, Selection selection);

// The exhaustive TST file of a circuit with `inputs` inputs: every combination, counting up.
std::string exhaustiveVectors(int inputs);

// The count a TST text's .VECTORS line declares; 0 without one.
int declaredVectorCount(const std::string& text);
