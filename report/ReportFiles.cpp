/*
 * Turns a finished report into its files and hands them to an output set, which puts them in place
 * together. Each subset becomes a pattern set cut from the result file it was found in, then TST
 * text made in memory. The names of leftover subset files are worked out separately and must be
 * stored in the report before writing, since the writer removes just those the report lists.
 */
#include "ReportFiles.h"

#include "Catalogue.h"
#include "CsvTables.h"
#include "HtmlPage.h"
#include "JsonReport.h"
#include "ReportError.h"
#include "TstWriter.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

PatternSet subsetPatternSet(const Report& report, const VectorSubset& subset) {
    const Circuit& circuit = circuitTable[report.input.circuit];
    // Voltage's file for the voltage and the joint subset; the outputs are rewritten by the
    // next run anyway.
    const MethodResults& source = report.input.results[voltage] && subset.methods != "current"
                                      ? *report.input.results[voltage]
                                      : *report.input.results[current];
    PatternSet set;
    set.inputCount = circuit.inputCount;
    set.outputCount = circuit.outputCount;
    set.extraCount = 0;
    set.width = circuit.inputCount + circuit.outputCount;
    // The count leaves out the closing row added below: four vectors give a count of 4 and five
    // rows.
    set.vectorCount = static_cast<int32_t>(subset.exact.size());
    if (!subset.exact.empty()) {
        set.vectors.emplace();
        // The subset holds indices into the source file's vectors; the texts are copied with the
        // outputs they had there.
        for (int v : subset.exact)
            set.vectors->push_back(source.vectorTexts[static_cast<size_t>(v)]);
        // A closing row of NUL characters, as wide as a vector: three inputs and two outputs make
        // it 5 long. An empty subset gets no rows at all.
        set.vectors->emplace_back(static_cast<size_t>(set.width), '\0');
    }
    return set;
}

std::string tstText(const PatternSet& set) {
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* file = open_memstream(&buffer, &size);
    if (file == nullptr)
        throw std::bad_alloc();
    const bool written = writeTstSections(file, set);
    // The stream is closed even when writing failed. Buffer and size are final only after the
    // close, so they are not used before it.
    const bool closed = std::fclose(file) == 0;
    // The stream's buffer is the caller's to free; taking it over before the check below frees it
    // on the throwing path too.
    const std::unique_ptr<char, decltype(&std::free)> owner(buffer, &std::free);
    if (!written || !closed)
        throw std::bad_alloc(); // a stream in memory fails only for want of memory
    return std::string(buffer, size);
}

std::vector<std::string> staleSubsetFiles(const Report& report, const std::string& folder) {
    std::vector<std::string> others;
    // These names must match the fileName values the subsets carry, or a file about to be written
    // would be listed as stale.
    for (const char* name : {"subset-voltage.tst", "subset-current.tst", "subset-both.tst"}) {
        bool written = false;
        for (const VectorSubset& subset : report.subsets)
            written = written || subset.fileName == name;
        if (!written)
            others.push_back(name);
    }
    return existingFiles(folder, others);
}

void addReportFiles(const Report& report, OutputSet& set, const std::string& prefix) {
    for (const VectorSubset& subset : report.subsets)
        set.add(prefix + subset.fileName, tstText(subsetPatternSet(report, subset)));
    set.add(prefix + "defects.csv", defectsCsv(report));
    // The callbacks hold the report by reference, so it must outlive their last call by the set.
    set.add(prefix + "vectors.csv", [&](TextOut& out) { writeVectorsCsv(report, out); });
    set.add(prefix + "matrix.csv", [&](TextOut& out) { writeMatrixCsv(report, out); });
    set.add(prefix + "report.json", [&](TextOut& out) { writeReportJson(report, out); });
    set.add(prefix + "report.html", reportHtml(report));
}

void writeReportFiles(const Report& report, const std::string& folder) {
    OutputSet set(folder);
    // Removals are registered with the same set as the new files, so both take effect with the one
    // commit.
    for (const std::string& stale : report.removedFiles)
        set.removeOnCommit(stale);
    addReportFiles(report, set);
    set.commit();
}
