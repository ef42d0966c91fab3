// Times kerbitreport on the largest reports it is made for: circuit 17 (95 opens) by voltage
// and by current, at 1e5 and 1e6 vectors. The detections are the chip model's for a block of
// 10,000 random vectors (as a fresh virtual board gives them), repeated to the size wanted,
// so that detections, subsets and their replay look like a real run's. Prints per size the
// median wall time of whole kerbitreport runs, the peak memory of the run against the size of
// its two input files, and, as a floor measured in the same run, reading the two files alone.
//
//   report-bench [VECTORS...] [--rounds N] [--keep]   (default: 100000 1000000, 3 rounds;
//                                                     --keep leaves the files for a profiler)
#include "Catalogue.h"
#include "CircuitCheck.h"
#include "Prediction.h"
#include "ResultFiles.h"
#include "TstWriter.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The command line given to kerbitreport in main spells this number out as "17"; the two must
// change together.
constexpr int circuit = 17;
constexpr int blockVectors = 10000;

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Takes its own copy to sort and needs at least one value. An even count gives the upper of the
// two middle values: of four, the third smallest.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A result file as defect testing writes it: the block's vectors and marks, repeated.
void writeResults(const std::string& path, const std::vector<std::string>& inputs,
                  const std::vector<std::string>& outputs, const DetectionGrid& grid,
                  size_t vectorCount) {
    PatternSet set;
    const Circuit& entry = circuitTable[circuit];
    set.inputCount = entry.inputCount;
    set.outputCount = entry.outputCount;
    // A row holds the input characters followed by the output characters, 5 + 2 = 7 for circuit
    // 17.
    set.width = entry.inputCount + entry.outputCount;
    set.vectorCount = static_cast<int32_t>(vectorCount);
    set.faultCount = static_cast<int32_t>(grid.size());
    set.vectors = AllocCharTable(set.vectorCount, set.width, '\0');
    set.faultTable = AllocCharTable(set.vectorCount, set.faultCount, '\0');
    // Starts with no defect detected; each mark written below is merged in, so the summary agrees
    // with the table.
    set.faultSummary = allocFilled(set.faultCount, 'X');
    for (size_t v = 0; v < vectorCount; ++v) {
        // Inputs, outputs and marks all come from the same block row, so each repeated vector
        // keeps its own detections. With a block of 10,000, vector 25,000 repeats row 5,000.
        const size_t b = v % inputs.size();
        (*set.vectors)[v] = inputs[b] + outputs[b];
        for (size_t d = 0; d < grid.size(); ++d) {
            // The grid is indexed by defect first and the fault table by vector first, so the
            // indices swap here.
            const char mark = grid[d][b] ? '1' : 'X';
            (*set.faultTable)[v][d] = mark;
            (*set.faultSummary)[d] = mergeFaultMark((*set.faultSummary)[d], mark);
        }
    }
    // Timing a report on incomplete input would mean nothing, so a failed write ends the
    // benchmark.
    if (writeTstFile(set, path) != 0) {
        std::fprintf(stderr, "report-bench: cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

struct RunFigures {
    double seconds;
    double peakBytes;
};

// Runs the command as a child process and measures it from before the fork until it has been
// reaped, so process start is part of the time. argv[0] must be a path, because execv does not
// search PATH.
RunFigures runReport(const std::vector<std::string>& argv) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        std::vector<char*> args;
        for (const std::string& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        // execv finds the end of the arguments by this null pointer.
        args.push_back(nullptr);
        execv(args[0], args.data());
        // Reached only if execv failed. _exit leaves the stdio buffers copied from the parent
        // unflushed, so pending output isn't printed twice, and 127 makes the status check below
        // fail.
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    // wait4 gives the usage of this one child. getrusage for all children would keep the largest
    // peak so far, and a smaller later run would show the figure of an earlier one.
    wait4(child, &status, 0, &usage);
    const double took = seconds(start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "report-bench: kerbitreport failed (status %d)\n", status);
        std::exit(1);
    }
    // Linux reports ru_maxrss in units of 1024 bytes.
    return {took, double(usage.ru_maxrss) * 1024};
}

} // namespace

int main(int argc, char** argv) {
    std::vector<size_t> sizes;
    int rounds = 3;
    bool keep = false;
    for (int a = 1; a < argc; ++a) {
        if (std::strcmp(argv[a], "--keep") == 0)
            keep = true;
        else if (std::strcmp(argv[a], "--rounds") == 0 && a + 1 < argc)
            rounds = std::atoi(argv[++a]);
        else
            sizes.push_back(static_cast<size_t>(std::atoll(argv[a])));
    }
    if (sizes.empty())
        sizes = {100000, 1000000};
    // The process id keeps benchmarks that run at the same time out of each other's files.
    const auto folder = std::filesystem::temp_directory_path() /
                        ("kerbit-report-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);

    // The seed is fixed and the standard defines the generator's sequence, so every run measures
    // the same vectors.
    std::mt19937 random(17);
    std::vector<std::string> inputs;
    for (int v = 0; v < blockVectors; ++v) {
        std::string text;
        for (int i = 0; i < circuitTable[circuit].inputCount; ++i)
            text += random() % 2 ? '1' : '0';
        inputs.push_back(text);
    }
    const std::vector<std::string> outputs = referenceOutputs(circuit, inputs);
    const std::vector<int> cells = testedCells(circuit, false);
    auto start = std::chrono::steady_clock::now();
    DetectionGrid grids[2];
    for (Method method : methods)
        grids[method] = predictDetections(circuit, cells, inputs, method, ChipSetup{});
    std::printf("circuit %d, %zu defects; a block of %d vectors made by the chip model in "
                "%.1f s, repeated to each size\n",
                circuit, cells.size(), blockVectors, seconds(start));

    // Indexed by Method, like grids, so the order of these two names has to follow the values of
    // voltage and current.
    const std::string paths[2] = {(folder / "voltage.tst").string(),
                                  (folder / "current.tst").string()};
    const std::string out = (folder / "out").string();
    // Each size overwrites the result files of the one before, and all rounds write their report
    // to the same output folder.
    for (size_t size : sizes) {
        for (Method method : methods)
            writeResults(paths[method], inputs, outputs, grids[method], size);
        const double inputBytes = double(std::filesystem::file_size(paths[voltage]) +
                                         std::filesystem::file_size(paths[current]));
        std::vector<double> reads, runs, peaks;
        for (int round = 0; round < rounds; ++round) {
            // The plain read and the full run alternate within a round, so a slow spell of the
            // machine tends to affect both and their ratio stays meaningful.
            start = std::chrono::steady_clock::now();
            readResultFiles(circuit, false, {paths[voltage], paths[current]});
            reads.push_back(seconds(start));
            const RunFigures run = runReport({KERBITREPORT_PATH, "--quiet", "--circuit", "17",
                                              "--voltage", paths[voltage], "--current",
                                              paths[current], "--output", out});
            runs.push_back(run.seconds);
            peaks.push_back(run.peakBytes);
        }
        // Sizes up to 100,000 get the half-second goal and anything larger gets 5 s, so 200,000
        // vectors are already judged by the larger one.
        const double goal = size <= 100000 ? 0.5 : 5.0;
        std::printf("%zu vectors: kerbitreport median %.3f s over %d rounds (goal: under %.1f "
                    "s: %s)\n",
                    size, median(runs), rounds, goal, median(runs) < goal ? "met" : "NOT met");
        std::printf("  reading both files alone: median %.3f s (the run is %.1f x that)\n",
                    median(reads), median(runs) / median(reads));
        // Memory is judged by the worst round, not the median. For 100 MB of input files the peak
        // must stay below 400 MB. MB means a million bytes here.
        std::printf("  peak memory %.0f MB against %.0f MB of input files: %.2f x (goal: under "
                    "4 x: %s)\n",
                    *std::max_element(peaks.begin(), peaks.end()) / 1e6, inputBytes / 1e6,
                    *std::max_element(peaks.begin(), peaks.end()) / inputBytes,
                    *std::max_element(peaks.begin(), peaks.end()) < 4 * inputBytes ? "met"
                                                                                   : "NOT met");
        // Adds up the files directly in the folder, as the last round left them; subfolders are
        // not entered.
        std::uintmax_t written = 0;
        for (const auto& entry : std::filesystem::directory_iterator(out))
            written += entry.file_size();
        std::printf("  report folder: %.1f MB (report.html %.2f MB, matrix.csv %.1f MB)\n",
                    double(written) / 1e6,
                    double(std::filesystem::file_size(std::filesystem::path(out) /
                                                      "report.html")) /
                        1e6,
                    double(std::filesystem::file_size(std::filesystem::path(out) / "matrix.csv")) /
                        1e6);
        // Shows the figures of this size before the next, possibly long, one begins, even when
        // stdout goes to a file or pipe.
        std::fflush(stdout);
    }
    if (keep)
        std::printf("files kept in %s\n", folder.c_str());
    else
        std::filesystem::remove_all(folder);
    return 0;
}
