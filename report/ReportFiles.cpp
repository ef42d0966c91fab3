#include "ReportFiles.h"

#include "Catalogue.h"
#include "CsvTables.h"
#include "FileReplace.h"
#include "HtmlPage.h"
#include "JsonReport.h"
#include "ReportError.h"
#include "TstWriter.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <sys/stat.h>

namespace {

void makeFolder(const std::string& folder) {
    struct stat status {};
    if (stat(folder.c_str(), &status) == 0) {
        if (!S_ISDIR(status.st_mode))
            throw ReportError(folder + ": not a folder");
        return;
    }
    if (mkdir(folder.c_str(), 0777) != 0)
        throw ReportError("cannot make the folder " + folder + ": " + std::strerror(errno));
}

void put(const std::string& path, const std::function<int()>& write,
         std::vector<std::string>& written) {
    // The write-back itself holds interrupts back while the file is put in place.
    errno = 0;
    const int result = write();
    if (result != 0)
        throw ReportError("cannot write " + path +
                          (errno ? std::string(": ") + std::strerror(errno) : ""));
    written.push_back(path);
}

void putText(const std::string& path, const std::string& text, std::vector<std::string>& written) {
    put(
        path,
        [&] {
            return replaceFileContent(path, [&](std::FILE* file) {
                return std::fwrite(text.data(), 1, text.size(), file) == text.size();
            });
        },
        written);
}

} // namespace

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
    set.vectorCount = static_cast<int32_t>(subset.exact.size());
    if (!subset.exact.empty()) {
        set.vectors.emplace();
        for (int v : subset.exact)
            set.vectors->push_back(source.vectorTexts[static_cast<size_t>(v)]);
        set.vectors->emplace_back(static_cast<size_t>(set.width), '\0');
    }
    return set;
}

std::vector<std::string> writeReportFiles(const Report& report, const std::string& folder) {
    makeFolder(folder);
    const std::string base = folder.ends_with('/') ? folder : folder + "/";
    std::vector<std::string> written;
    for (const VectorSubset& subset : report.subsets) {
        const PatternSet set = subsetPatternSet(report, subset);
        const std::string path = base + subset.fileName;
        put(
            path, [&] { return writeTstFile(set, path); }, written);
    }
    putText(base + "defects.csv", defectsCsv(report), written);
    putText(base + "vectors.csv", vectorsCsv(report), written);
    putText(base + "report.json", reportJson(report), written);
    // The page last: its presence says the rest is there.
    putText(base + "report.html", reportHtml(report), written);
    return written;
}
