/*
 * Predicts what a cell would have shown in each observed run, for the defect-free cell and for
 * each candidate defect. buildDictionary lists the entries, has answersPerRun simulate them
 * through simulateCell, and reduces each raw answer byte with observedForm to the form its run was
 * recorded in. That reduction compares with the defect-free answers, so these are computed first.
 * catalogueCellRuns takes the same two steps for a single catalogue cell, to make runs as if they
 * had been observed.
 */
#include "Dictionary.h"

#include "Catalogue.h"
#include "CellSimulator.h"
#include "ParallelWork.h"

#include <map>

// One CellSimulator serves the whole call, so a new call is what gives a fresh power-up. The
// result has one byte per input, in input order.
std::vector<uint8_t> simulateCell(int circuit, const char* defect,
                                  const ModelParameters& parameters,
                                  std::span<const uint8_t> inputs) {
    CellSimulator cell(buildDefectNetlist(circuit, defect, parameters), parameters);
    std::vector<uint8_t> answers;
    answers.reserve(inputs.size());
    // The board answers 32 vectors a chunk with a pause between chunks; its cells hold their
    // state through the pause as from one vector to the next, so order alone decides.
    for (uint8_t input : inputs) {
        answers.push_back(cell.answer(input, true));
    }
    return answers;
}

// Example: answer 0b101 has outputs 2 and pass 1, and defect-free 0b011 has outputs 1 and pass 1.
// The outputs form gives 2; marks give 1 by voltage and 0 by current; the remaining form gives 2 ^
// 1 = 3 by voltage and 0 by current.
uint8_t observedForm(const ObservedRun& run, uint8_t answer, uint8_t defectFreeAnswer) {
    const uint8_t outputs = answer >> 1;
    const uint8_t pass = answer & 1;
    switch (run.form) {
    case RunForm::outputs:
        return outputs;
    case RunForm::marks:
        return run.method == Method::voltage ? (outputs != (defectFreeAnswer >> 1) ? 1 : 0)
                                             : (pass != (defectFreeAnswer & 1) ? 1 : 0);
    default:
        return run.method == Method::voltage
                   ? static_cast<uint8_t>(outputs ^ (defectFreeAnswer >> 1))
                   : static_cast<uint8_t>(pass ^ (defectFreeAnswer & 1));
    }
}

namespace {

// Each run's answers of one cell: from power-up per run, or run after run on one board.
std::vector<std::vector<uint8_t>> answersPerRun(int circuit, const char* defect,
                                                const ModelParameters& parameters,
                                                const std::vector<ObservedRun>& runs,
                                                bool oneBoard) {
    std::vector<std::vector<uint8_t>> perRun;
    // On one board the runs are joined into a single sequence, simulated once and cut apart again.
    // Runs of 3 and 2 vectors take answers [0, 3) and [3, 5).
    if (oneBoard) {
        std::vector<uint8_t> all;
        for (const ObservedRun& run : runs) {
            all.insert(all.end(), run.inputs.begin(), run.inputs.end());
        }
        const std::vector<uint8_t> answers = simulateCell(circuit, defect, parameters, all);
        size_t at = 0;
        for (const ObservedRun& run : runs) {
            perRun.emplace_back(answers.begin() + static_cast<std::ptrdiff_t>(at),
                                answers.begin() +
                                    static_cast<std::ptrdiff_t>(at + run.inputs.size()));
            at += run.inputs.size();
        }
        return perRun;
    }
    // A voltage and a current run of the same vectors are the same simulation.
    std::map<std::vector<uint8_t>, std::vector<uint8_t>> bySequence;
    // Sharing by input sequence holds only because each run starts from power-up here; on one
    // board the answers also depend on the runs before. A repeated sequence still gets its own
    // element, so perRun stays parallel to runs.
    for (const ObservedRun& run : runs) {
        auto found = bySequence.find(run.inputs);
        if (found == bySequence.end()) {
            found = bySequence
                        .emplace(run.inputs, simulateCell(circuit, defect, parameters, run.inputs))
                        .first;
        }
        perRun.push_back(found->second);
    }
    return perRun;
}

} // namespace

Dictionary buildDictionary(int circuit, const ModelParameters& parameters,
                           const std::vector<ObservedRun>& runs, bool oneBoard,
                           unsigned threads) {
    Dictionary dictionary;
    dictionary.circuit = circuit;
    // Must stay first: the loop below takes index 0 as the defect-free cell and never hands the
    // name "none" to the simulator.
    dictionary.entries.push_back(DictionaryEntry{"none", 0, {0}});
    for (const Candidate& candidate : candidateDefects(circuit, parameters)) {
        dictionary.entries.push_back(
            DictionaryEntry{candidate.name, candidate.defectClass, candidate.catalogueCells});
    }
    const std::vector<std::vector<uint8_t>> defectFree =
        answersPerRun(circuit, nullptr, parameters, runs, oneBoard);
    // Each candidate is a simulation of its own: several at once where there are cores.
    dictionary.predicted.resize(dictionary.entries.size());
    // Each index writes only its own predicted[e], sized beforehand, and only reads what is
    // shared, so no lock is needed.
    forEachIndex(dictionary.entries.size(), threads, [&](size_t e, unsigned) {
        const std::vector<std::vector<uint8_t>> answers =
            e == 0 ? defectFree
                   : answersPerRun(circuit, dictionary.entries[e].name.c_str(), parameters, runs,
                                   oneBoard);
        std::vector<std::vector<uint8_t>>& predicted = dictionary.predicted[e];
        predicted.resize(runs.size());
        for (size_t r = 0; r < runs.size(); ++r) {
            for (size_t v = 0; v < answers[r].size(); ++v) {
                predicted[r].push_back(observedForm(runs[r], answers[r][v], defectFree[r][v]));
            }
        }
    });
    return dictionary;
}

std::vector<ObservedRun> catalogueCellRuns(int circuit, int cell, const std::vector<uint8_t>& inputs) {
    const std::vector<uint8_t> good = simulateCell(circuit, nullptr, {}, inputs);
    const std::vector<uint8_t> bad =
        simulateCell(circuit, circuitTable[circuit].cells[cell].name, {}, inputs);
    std::vector<ObservedRun> runs(2);
    runs[1].method = Method::current;
    // Form and method must be set before observedForm reads them. With good 0b11 and bad 0b10 the
    // outputs agree and the pass bits differ, so the vector is marked 0 by voltage and 1 by
    // current.
    for (ObservedRun& run : runs) {
        run.form = RunForm::marks;
        run.inputs = inputs;
        for (size_t v = 0; v < inputs.size(); ++v) {
            run.observed.push_back(observedForm(run, bad[v], good[v]));
        }
    }
    return runs;
}
