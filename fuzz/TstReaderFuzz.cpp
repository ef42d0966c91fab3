// Fuzz entry on the TST reader: byte 0 picks the circuit whose input and output counts prime
// the set, byte 1 holds flags (bit 0 quiet, bit 1 also through a file), the rest is the file's
// content. Read through a file, it must give what the read from memory gives. A file that
// reads is then fitted to the circuit and written back as a run does, and the written text
// read again. (Chunk boundaries of the file reader lie past the fuzzed sizes; the reader's
// unit tests place line ends across them.)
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
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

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

// A read ends in a set or in an error, never both.
struct ReadOutcome {
    std::optional<PatternSet> set;
    std::optional<TstError> error;
};

ReadOutcome readWith(const Circuit& circuit, const std::function<void(PatternSet&)>& read) {
    PatternSet set = primedPatternSet(circuit.inputCount, circuit.outputCount);
    try {
        read(set);
    } catch (const TstError& error) {
        checkTstError(error);
        return {std::nullopt, error};
    }
    checkReadSet(set);
    return {std::move(set), std::nullopt};
}

ReadOutcome readText(const Circuit& circuit, std::string_view text, bool quiet) {
    return readWith(circuit, [&](PatternSet& set) { readTstText(set, text, quiet); });
}

std::string scratchFile;

void removeScratchFile() {
    if (!scratchFile.empty())
        unlink(scratchFile.c_str());
}

ReadOutcome readFile(const Circuit& circuit, std::string_view text, bool quiet) {
    std::FILE* file = std::fopen(scratchFile.c_str(), "wb");
    FUZZ_CHECK(file != nullptr);
    FUZZ_CHECK(std::fwrite(text.data(), 1, text.size(), file) == text.size());
    FUZZ_CHECK(std::fclose(file) == 0);
    return readWith(circuit, [&](PatternSet& set) { readTstFile(set, scratchFile, quiet); });
}

bool sameSet(const PatternSet& a, const PatternSet& b) {
    return a.inputCount == b.inputCount && a.width == b.width && a.extraCount == b.extraCount &&
           a.outputCount == b.outputCount && a.vectorCount == b.vectorCount &&
           a.vectors == b.vectors && a.generatorPolynomial == b.generatorPolynomial &&
           a.analyzerPolynomial == b.analyzerPolynomial &&
           a.generatorInitialState == b.generatorInitialState &&
           a.analyzerInitialState == b.analyzerInitialState && a.signature == b.signature &&
           a.lineNumber == b.lineNumber;
}

bool sameOutcome(const ReadOutcome& a, const ReadOutcome& b) {
    if (a.error || b.error)
        return a.error && b.error && a.error->status == b.error->status &&
               a.error->onStandardError == b.error->onStandardError &&
               a.error->line == b.error->line && a.error->text == b.error->text;
    return sameSet(*a.set, *b.set);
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

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    scratchFile = std::string(folder) + "/kerbit-fuzz-tst." + std::to_string(getpid());
    std::atexit(removeScratchFile);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const int circuitNumber = data[0] % circuitCount();
    const Circuit& circuit = circuitTable[circuitNumber];
    const bool quiet = (data[1] & 1) != 0;
    const bool throughFile = (data[1] & 2) != 0;
    const std::string_view content(reinterpret_cast<const char*>(data + 2), size - 2);

    ReadOutcome read = readText(circuit, content, quiet);
    if (throughFile)
        FUZZ_CHECK(sameOutcome(read, readFile(circuit, content, quiet)));
    if (!read.set)
        return 0;
    PatternSet& set = *read.set;

    const int32_t ins = circuit.inputCount;
    const int32_t width = ins + circuit.outputCount;
    // A set as wide as the circuit is left as read, its input count included.
    const bool alreadyFitting = set.width == width;
    fitVectorsToCircuit(set, circuitNumber);
    FUZZ_CHECK(set.width == width && (alreadyFitting || set.inputCount == ins));
    for (int32_t k = 0; set.vectors && k < set.vectorCount; ++k)
        FUZZ_CHECK((*set.vectors)[static_cast<size_t>(k)].size() >= static_cast<size_t>(width));

    // The write-back's layout: inputs first, the outputs in the last columns.
    set.inputCount = ins;
    set.extraCount = 0;
    set.outputCount = circuit.outputCount;
    set.width = width;
    const std::string written = writtenText(set);
    // The write-back reserves this many bytes before it writes.
    FUZZ_CHECK(tstFileSize(set) == written.size());

    // What the tool wrote must read again with the same vectors, whenever it reads at all
    // (characters the reader kept as they were may stop it, which is no fault).
    const ReadOutcome again = readText(circuit, written, true);
    if (!again.set)
        return 0;
    FUZZ_CHECK(again.set->vectorCount == set.vectorCount);
    for (int32_t k = 0; k < set.vectorCount; ++k) {
        const ConstCharRow before = (*set.vectors)[static_cast<size_t>(k)];
        const ConstCharRow after = (*again.set->vectors)[static_cast<size_t>(k)];
        FUZZ_CHECK(before.substr(0, static_cast<size_t>(ins)) ==
                   after.substr(0, static_cast<size_t>(ins)));
    }
    return 0;
}
