/*
 * Runs a cell simulator over input bytes and records, per byte, the outputs, the supply current
 * with its verdict, and the output voltages. The two entry points share one stepping helper and
 * differ only in how long a simulator lives: one for the whole sequence, or a new one per vector.
 */
#include "ModelAnswers.h"

#include "CellSimulator.h"

#include <cstdio>

namespace {

ModelAnswer stepped(CellSimulator& simulator, uint8_t input, const ModelParameters& parameters) {
    // Must precede the voltage reads below, which take the state this step leaves in the
    // simulator.
    DcResult result = simulator.step(input);
    // The comparison is strict: a current equal to the threshold does not pass.
    ModelAnswer answer{input,
                       result.outputs,
                       result.supplyCurrent < parameters.currentThreshold,
                       result.supplyCurrent,
                       result.converged,
                       {}};
    for (int net : simulator.cell().netlist.outputs) {
        answer.outputVolts.push_back(simulator.voltages().at(static_cast<size_t>(net)));
    }
    return answer;
}

} // namespace

std::vector<ModelAnswer> modelAnswers(int circuit, int cell, const ModelParameters& parameters,
                                      const std::vector<uint8_t>& sequence) {
    // Shared by all steps, so charge or a latched state carries over and the order of `sequence`
    // matters.
    CellSimulator simulator(circuit, cell, parameters);
    std::vector<ModelAnswer> answers;
    for (uint8_t input : sequence) {
        answers.push_back(stepped(simulator, input, parameters));
    }
    return answers;
}

std::vector<ModelAnswer> modelAnswersFromPowerUp(int circuit, int cell,
                                                 const ModelParameters& parameters,
                                                 const std::vector<uint8_t>& vectors) {
    std::vector<ModelAnswer> answers;
    for (uint8_t input : vectors) {
        // Built inside the loop so that no vector sees the state an earlier one left.
        CellSimulator fresh(circuit, cell, parameters);
        answers.push_back(stepped(fresh, input, parameters));
    }
    return answers;
}

void printModelAnswers(std::ostream& out, const std::vector<ModelAnswer>& answers) {
    char text[64];
    for (size_t i = 0; i < answers.size(); ++i) {
        const ModelAnswer& a = answers[i];
        // Twelve significant digits whatever the stream's own precision; 1.5e-3 prints as 0.0015.
        std::snprintf(text, sizeof text, "%.12g", a.supplyCurrent);
        // Without int{}, the stream would write a uint8_t as a character.
        out << "step " << i << " input " << int{a.input} << " outputs " << int{a.outputs}
            << " pass " << (a.pass ? 1 : 0) << " current " << text << " converged "
            << (a.converged ? 1 : 0) << " volts";
        for (double volts : a.outputVolts) {
            std::snprintf(text, sizeof text, "%.12g", volts);
            out << ' ' << text;
        }
        out << '\n';
    }
}
