// A campaign's jobs: one per circuit and method, each one defect-testing run of a chip.
#pragma once

#include "Protocol.h"
#include "SweepOptions.h"

#include <string>
#include <string_view>
#include <vector>

struct Job {
    int circuit = 0;
    std::string circuitName;
    Method method = Method::voltage;
    Selection selection = Selection::all;
    int cells = 0;    // the reference cell and every cell tested
    int vectors = 0;  // of the job's vector set
    std::string name; // "c11-voltage-all": the stem of its result and console files

    int chunksPerCell() const {
        const int perChunk = int(kVectorsPerChunk);
        return (vectors + perChunk - 1) / perChunk;
    }
    int chunks() const { return cells * chunksPerCell(); }
};

// The stem of a job's files: circuit number, method and selection.
std::string jobName(int circuit, Method method, Selection selection);

// The tool's defect mask of a selection: every class, or stuck-at cells alone.
int defectMask(Selection selection);

// One circuit as the plan needs it.
struct PlannedCircuit {
    int number = 0;
    int vectors = 0; // in the circuit's vector set
};

// Circuits in the given order, then methods in the given order; cells from the catalogue.
std::vector<Job> planJobs(const std::vector<PlannedCircuit>& circuits,
                          const std::vector<Method>& methods, Selection selection);

// DIR/plan: one job name per line, in plan order.
std::string planText(const std::vector<Job>& jobs);

// The exhaustive TST file of a circuit with `inputs` inputs: every combination, counting up.
std::string exhaustiveVectors(int inputs);

// The order jobs start in within a chip or a pool: longest (cells x chunks) first, so that
// short jobs fill the boards at the end; the plan order among equals. Indices into `jobs`.
std::vector<int> longestFirst(const std::vector<Job>& jobs, const std::vector<int>& which);

// The jobs `which` shared out over `boards` boards so that the most chunks any board gets is as
// small as a quick search finds: longest first onto the least loaded board, then moves and
// swaps between the fullest board and the others while they lower it. Each board's jobs are
// longest first.
std::vector<std::vector<int>> balancedShares(const std::vector<Job>& jobs,
                                             const std::vector<int>& which, int boards);
