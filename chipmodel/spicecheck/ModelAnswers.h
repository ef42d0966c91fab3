// The chip model's own answers for a sequence of input bytes, with the figures behind them.
#pragma once

#include "ModelParameters.h"

#include <cstdint>
#include <ostream>
#include <vector>

struct ModelAnswer {
    uint8_t input;
    uint8_t outputs;      // bit k = output Yk
    bool pass;            // supply current below the threshold
    double supplyCurrent; // amperes
    bool converged;
    std::vector<double> outputVolts; // per output, the voltage its reader sees
};

// One cell from power-up through the sequence, as the virtual board answers it with BiCM on.
std::vector<ModelAnswer> modelAnswers(int circuit, int cell, const ModelParameters& parameters,
                                      const std::vector<uint8_t>& sequence);

// Each vector on a fresh cell, from power-up: what an operating point computed from scratch
// for each vector is compared with.
std::vector<ModelAnswer> modelAnswersFromPowerUp(int circuit, int cell,
                                                 const ModelParameters& parameters,
                                                 const std::vector<uint8_t>& vectors);

// One line per answer: "step <i> input <byte> outputs <bits> pass <0|1> current <A>
// converged <0|1> volts <y0> <y1> ...".
void printModelAnswers(std::ostream& out, const std::vector<ModelAnswer>& answers);
