/*
 * Finds a circuit's inputs in vectors read with other column counts and moves them, in place, to
 * the start of each row.
 */
#include "VectorFit.h"

#include <algorithm>
#include <cstring>

#include "Catalogue.h"

size_t circuitInputStart(const PatternSet& set, int circuit) {
    // Six input columns for a four-input circuit give 2; a file with fewer columns than the
    // circuit gives 0.
    return static_cast<size_t>(std::max(set.inputCount - circuitTable[circuit].inputCount, 0));
}

PatternSet& fitVectorsToCircuit(PatternSet& set, int circuit) {
    const int ins = circuitTable[circuit].inputCount;
    const int outs = circuitTable[circuit].outputCount;
    if (set.width == ins + outs)
        return set;

    // Must be worked out before inputCount is overwritten below.
    const size_t from = circuitInputStart(set, circuit);
    if (set.vectors) {
        // Rows read from a narrower file grow here so that the outputs fit behind the inputs.
        set.vectors->widen(std::max(static_cast<size_t>(ins + outs), from + ins));
        const size_t rows = std::min<size_t>(std::max(set.vectorCount, 0), set.vectors->size());
        for (size_t k = 0; k < rows; ++k) {
            const CharRow row = (*set.vectors)[k];
            // Source and target overlap when from is less than ins, hence memmove.
            std::memmove(row.data(), row.data() + from, static_cast<size_t>(ins));
        }
    }
    set.inputCount = ins;
    set.width = ins + outs;
    set.outputCount = outs;
    return set;
}
