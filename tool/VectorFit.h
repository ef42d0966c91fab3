// Fitting a file's vectors to the circuit under test.
#pragma once

#include "PatternSet.h"

// Keeps the circuit's input count of low-order input columns of every vector at its start and
// makes every row able to hold the circuit's inputs and outputs. A set already as wide as the
// circuit's inputs and outputs is left as read.
PatternSet& fitVectorsToCircuit(PatternSet& set, int circuit);
