// Fuzz entry on the TST reader: byte 0 picks the circuit whose input and output counts prime
// the set, byte 1 the quiet flag, the rest is the file's content. A file that reads is then
// fitted to the circuit and written back as a run does, and the written text read again.
#include "Catalogue.h"
#include "FuzzCheck.h"
#include "TstError.h"
#include "TstReader.h"
#include "TstWriter.h"
#include "VectorFit.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

PatternSet primedSet(const Circuit& circuit) {
    PatternSet set;
    set.inputCount = circuit.inputCount;
    set.extraCount = 0;
    set.outputCount = circuit.outputCount;
    set.width = -1;
    return set;
}

// What the reader promises its callers after a successful read.
void checkReadSet(const PatternSet& set) {
    FUZZ_CHECK(set.vectorCount >= 0);
    if (!set.vectors) {
        FUZZ_CHECK(set.vectorCount == 0);
        return;
    }
    const CharTable& rows = *set.vectors;
    FUZZ_CHECK(rows.size() >= static_cast<size_t>(set.vectorCount) + 1);
    FUZZ_CHECK(set.width >= 0);
    for (int32_t k = 0; k < set.vectorCount; ++k)
        FUZZ_CHECK(rows[static_cast<size_t>(k)].size() == static_cast<size_t>(set.width));
}

void checkTstError(const TstError& error) {
    FUZZ_CHECK(error.status == 14 || error.status == -1);
    FUZZ_CHECK(!error.text.empty());
    if (error.status == 14)
        FUZZ_CHECK(error.onStandardError && error.text.rfind("\nError", 0) == 0);
}

std::optional<PatternSet> readSet(const Circuit& circuit, std::string_view text, bool quiet) {
    PatternSet set = primedSet(circuit);
    try {
        readTstText(set, text, quiet);
    } catch (const TstError& error) {
        checkTstError(error);
        return std::nullopt;
    }
    checkReadSet(set);
    return set;
}

std::string writtenText(const PatternSet& set) {
    char* buffer = nullptr;
    size_t length = 0;
    std::FILE* stream = open_memstream(&buffer, &length);
    FUZZ_CHECK(stream != nullptr);
    FUZZ_CHECK(writeTstSections(stream, set));
    FUZZ_CHECK(std::fclose(stream) == 0);
    std::string text(buffer, length);
    std::free(buffer);
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const int circuitNumber = data[0] % circuitCount();
    const Circuit& circuit = circuitTable[circuitNumber];
    const bool quiet = (data[1] & 1) != 0;
    const std::string_view file(reinterpret_cast<const char*>(data + 2), size - 2);

    std::optional<PatternSet> set = readSet(circuit, file, quiet);
    if (!set)
        return 0;

    const int32_t ins = circuit.inputCount;
    const int32_t width = ins + circuit.outputCount;
    // A set as wide as the circuit is left as read, its input count included.
    const bool alreadyFitting = set->width == width;
    fitVectorsToCircuit(*set, circuitNumber);
    FUZZ_CHECK(set->width == width && (alreadyFitting || set->inputCount == ins));
    for (int32_t k = 0; set->vectors && k < set->vectorCount; ++k)
        FUZZ_CHECK((*set->vectors)[static_cast<size_t>(k)].size() >= static_cast<size_t>(width));

    // The write-back's layout: inputs first, the outputs in the last columns.
    set->inputCount = ins;
    set->extraCount = 0;
    set->outputCount = circuit.outputCount;
    set->width = width;
    const std::string written = writtenText(*set);

    // What the tool wrote must read again with the same vectors, whenever it reads at all
    // (characters the reader kept as they were may stop it, which is no fault).
    const std::optional<PatternSet> again = readSet(circuit, written, true);
    if (!again)
        return 0;
    FUZZ_CHECK(again->vectorCount == set->vectorCount);
    for (int32_t k = 0; k < set->vectorCount; ++k) {
        const std::string& before = (*set->vectors)[static_cast<size_t>(k)];
        const std::string& after = (*again->vectors)[static_cast<size_t>(k)];
        FUZZ_CHECK(
            before.compare(0, static_cast<size_t>(ins), after, 0, static_cast<size_t>(ins)) == 0);
    }
    return 0;
}
