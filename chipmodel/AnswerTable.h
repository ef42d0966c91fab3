// Answer bytes of the cells whose answer is a function of the input byte, under the default
// model parameters, computed when the project is built (chipmodel-table), so that such a
// cell's first exchange needs no solving.
#pragma once

#include "ModelParameters.h"

#include <cstdint>

// The parameters the table was computed with.
extern const ModelParameters answerTableParameters;

// Per input byte (masked to the circuit's inputs) the cell's answer byte with BiCM on; null
// for a cell the table does not hold (one whose answers depend on its history, or one that does
// not exist).
const uint8_t* tabledAnswers(int circuit, int cell);
