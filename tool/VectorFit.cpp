#include "VectorFit.h"

#include <algorithm>
#include <cstring>

#include "Catalogue.h"

size_t circuitInputStart(const PatternSet& set, int circuit) {
    return static_cast<size_t>(std::max(set.inputCount - circuitTable[circuit].inputCount, 0));
}

PatternSet& fitVectorsToCircuit(PatternSet& set, int circuit) {
    const int ins = circuitTable[circuit].inputCount;
    const int outs = circuitTable[circuit].outputCount;
    if (set.width == ins + outs)
        return set;

    const size_t rowSize = static_cast<size_t>(ins + outs + 1);
    const size_t from = circuitInputStart(set, circuit);
    const int rows = set.vectors ? std::min<int>(set.vectorCount, set.vectors->size()) : 0;
    for (int k = 0; k < rows; ++k) {
        std::string& row = (*set.vectors)[k];
        // A row read from a narrower file grows here so that the outputs fit behind the inputs.
        if (row.size() < std::max(rowSize, from + ins))
            row.resize(std::max(rowSize, from + ins), '\0');
        std::memmove(row.data(), row.data() + from, static_cast<size_t>(ins));
    }
    set.inputCount = ins;
    set.width = ins + outs;
    set.outputCount = outs;
    return set;
}
