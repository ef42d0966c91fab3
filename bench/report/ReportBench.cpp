// Times kerbitreport on the largest report it is made for: circuit 17 (95 opens), 10,000
// random vectors, by voltage and by current. The result files are what the chip model predicts
// for those vectors, so that detections (and the subsets' integer programmes) look like a real
// run's. Prints the median wall time of whole kerbitreport runs, the size of report.html,
// and, as a floor measured in the same run, the median time of reading the two files alone.
//
//   report-bench [VECTORS] [ROUNDS]
#include "Catalogue.h"
#include "Prediction.h"
#include "ResultFiles.h"
#include "TstWriter.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

constexpr int circuit = 17;

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A result file as defect testing writes it, from a detection grid.
void writeResults(const std::string& path, const std::vector<std::string>& inputs,
                  const DetectionGrid& grid) {
    const Circuit& entry = circuitTable[circuit];
    PatternSet set;
    set.inputCount = entry.inputCount;
    set.outputCount = entry.outputCount;
    set.width = entry.inputCount + entry.outputCount;
    set.vectorCount = static_cast<int32_t>(inputs.size());
    set.faultCount = static_cast<int32_t>(grid.size());
    set.vectors = AllocCharTable(set.vectorCount, set.width, '\0');
    set.faultTable = AllocCharTable(set.vectorCount, set.faultCount, '\0');
    set.faultSummary = allocFilled(set.faultCount, 'X');
    for (size_t v = 0; v < inputs.size(); ++v) {
        (*set.vectors)[v] = inputs[v] + std::string(static_cast<size_t>(entry.outputCount), '0');
        for (size_t d = 0; d < grid.size(); ++d) {
            const char mark = grid[d][v] ? '1' : 'X';
            (*set.faultTable)[v][d] = mark;
            (*set.faultSummary)[d] = mergeFaultMark((*set.faultSummary)[d], mark);
        }
    }
    if (writeTstFile(set, path) != 0) {
        std::fprintf(stderr, "report-bench: cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

} // namespace

int main(int argc, char** argv) {
    const int vectorCount = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    const auto folder = std::filesystem::temp_directory_path() /
                        ("kerbit-report-bench-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(folder);

    std::mt19937 random(17);
    std::vector<std::string> inputs;
    for (int v = 0; v < vectorCount; ++v) {
        std::string text;
        for (int i = 0; i < circuitTable[circuit].inputCount; ++i)
            text += random() % 2 ? '1' : '0';
        inputs.push_back(text);
    }
    const std::vector<int> cells = testedCells(circuit, false);
    const std::string paths[2] = {(folder / "voltage.tst").string(),
                                  (folder / "current.tst").string()};
    auto start = std::chrono::steady_clock::now();
    for (Method method : methods)
        writeResults(paths[method], inputs,
                     predictDetections(circuit, cells, inputs, method, ChipSetup{}));
    std::printf("circuit %d, %zu defects, %d vectors (files made by the chip model in %.1f s)\n",
                circuit, cells.size(), vectorCount, seconds(start));

    std::vector<double> reads, runs;
    const std::string out = (folder / "out").string();
    const std::string command = std::string(KERBITREPORT_PATH) +
                                " --quiet --circuit 17 --voltage " + paths[voltage] +
                                " --current " + paths[current] + " --output " + out;
    for (int round = 0; round < rounds; ++round) {
        start = std::chrono::steady_clock::now();
        readResultFiles(circuit, false, {paths[voltage], paths[current]});
        reads.push_back(seconds(start));
        start = std::chrono::steady_clock::now();
        const int status = std::system(command.c_str());
        runs.push_back(seconds(start));
        if (status != 0) {
            std::fprintf(stderr, "report-bench: kerbitreport failed\n");
            return 1;
        }
    }
    const auto html = std::filesystem::file_size(std::filesystem::path(out) / "report.html");
    std::printf("kerbitreport, whole run: median %.3f s over %d rounds (goal: under 2 s)\n",
                median(runs), rounds);
    std::printf("reading both files alone: median %.3f s (the run is %.1f x that)\n", median(reads),
                median(runs) / median(reads));
    std::printf("report.html: %.2f MB (goal: under 5 MB)\n", double(html) / 1e6);
    std::filesystem::remove_all(folder);
    return 0;
}
