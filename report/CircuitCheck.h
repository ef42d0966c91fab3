// Whether a voltage file's reference outputs are the circuit's function: a file of another
// circuit with as many inputs and outputs would otherwise be read as this one's.
#pragma once

#include <string>
#include <vector>

// The outputs (as the result file writes them, '0'/'1', first column the highest output) of
// the circuit's reference cell for each input text, from the chip model's nominal chip.
std::vector<std::string> referenceOutputs(int circuit, const std::vector<std::string>& inputs);

// Throws ReportError naming the first vector (from 1) whose outputs differ, and the circuits
// whose function fits every vector, when the file's reference outputs are not circuit's.
// `vectorTexts` are whole vectors: inputs then outputs.
void checkReferenceOutputs(int circuit, const std::string& path,
                           const std::vector<std::string>& vectorTexts);
