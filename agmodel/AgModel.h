// The "-agm" export: a model file in the SSBDD text format that carries a circuit's inputs and
// outputs as variables and its selected defective cells as nodes, one graph per output.
#pragma once

#include <cstdio>

// Writes the STAT# counts line and the MODE# line, each followed by an empty line.
void writeAgModelHeader(std::FILE* file, int nodeCount, int inputCount, int outputCount);

// Writes the whole model of `circuit` for the cells that `defectMask` selects. Node n is the
// n-th selected cell, the same cell as column n of the fault table. The file stays open and
// write errors are not looked at. A number that names no circuit writes nothing.
void writeAgModel(std::FILE* file, int circuit, int defectMask);
