// Times the TST reader and writer on one file and reports their peak memory above the
// process's resident size just before each of them.
//
//   kerbit_tst_bench generate FILE COUNT [INPUTS OUTPUTS]
//                                          writes COUNT vectors (5 inputs, 2 outputs by default)
//   kerbit_tst_bench measure FILE          reads FILE, writes it to FILE.out, prints figures
#include "TstError.h"
#include "TstReader.h"
#include "TstWriter.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace {

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM").
long statusKib(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t length = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, length, field) == 0 && line[length] == ':')
            return std::strtol(line.c_str() + length + 1, nullptr, 10);
    return -1;
}

// Starts a new peak: the high-water mark falls back to the present resident size.
void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

struct Measure {
    long baselineKib;
    std::chrono::steady_clock::time_point start;
};

Measure begin() {
    resetPeak();
    return Measure{statusKib("VmRSS"), std::chrono::steady_clock::now()};
}

void report(const char* what, const Measure& measure, long long fileBytes) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - measure.start).count();
    const long wholeKib = statusKib("VmHWM");
    const long peakKib = wholeKib - measure.baselineKib;
    std::printf(
        "%-6s %8.3f s  peak  %8.1f MiB (whole process), +%.1f MiB above baseline = %.2f x file\n",
        what, seconds, wholeKib / 1024.0, peakKib / 1024.0,
        peakKib * 1024.0 / static_cast<double>(fileBytes));
}

// COUNT vectors of a circuit with `inputs` inputs (at most 16) and `outputs` outputs: the inputs
// count up, the outputs are letters.
int generate(const char* path, long count, int inputs, int outputs) {
    std::FILE* file = std::fopen(path, "w");
    if (!file || inputs < 1 || inputs > 16 || outputs < 0 || outputs > 16)
        return 1;
    std::fprintf(file, ".VECTORS %ld\n\n.PATTERNS\n\n", count);
    char line[40];
    const int width = inputs + outputs;
    for (long v = 0; v < count; ++v) {
        const auto bits = static_cast<unsigned>(v % (1L << inputs));
        for (int bit = 0; bit < inputs; ++bit)
            line[bit] = (bits >> (inputs - 1 - bit)) & 1 ? '1' : '0';
        for (int k = 0; k < outputs; ++k)
            line[inputs + k] = (__builtin_popcount(bits) + k) % 2 ? 'H' : 'L';
        line[width] = '\n';
        std::fwrite(line, 1, static_cast<size_t>(width) + 1, file);
    }
    return std::fclose(file) == 0 ? 0 : 1;
}

int measure(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0)
        return 1;
    const long long fileBytes = status.st_size;

    PatternSet set = primedPatternSet(5, 2);
    try {
        Measure reading = begin();
        readTstFile(set, path, true);
        report("read", reading, fileBytes);
    } catch (const TstError& error) {
        error.print();
        return 1;
    }
    set.extraCount = 0;
    set.width = set.inputCount + set.outputCount;
    Measure writing = begin();
    if (writeTstFile(set, path + ".out") != 0) {
        std::fprintf(stderr, "Error writing TST file.\n");
        return 1;
    }
    report("write", writing, fileBytes);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if ((argc == 4 || argc == 6) && std::strcmp(argv[1], "generate") == 0)
        return generate(argv[2], std::atol(argv[3]), argc == 6 ? std::atoi(argv[4]) : 5,
                        argc == 6 ? std::atoi(argv[5]) : 2);
    if (argc == 3 && std::strcmp(argv[1], "measure") == 0)
        return measure(argv[2]);
    std::fprintf(stderr, "usage: %s generate FILE COUNT [INPUTS OUTPUTS] | measure FILE\n",
                 argv[0]);
    return 2;
}
