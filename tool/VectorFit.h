// Fitting a file's vectors to the circuit under test.
#pragma once

#include "PatternSet.h"

#include <cstddef>

// The column at which the circuit's inputs start in every vector: 0 once fitted; in a set left
// as read, the circuit's inputs are the last of its input columns.
size_t circuitInputStart(const PatternSet& set, int circuit);

// Keeps the circuit's input count of low-order input columns of every vector at its start and
// makes every row able to hold the circuit's inputs and outputs. A set already as wide as the
// circuit's inputs and outputs is left as read.
PatternSet& fitVectorsToCircuit(PatternSet& set, int circuit);
