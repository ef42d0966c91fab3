// Runs a fuzz target over saved inputs without libFuzzer, so that every build (g++ included)
// replays the seed corpus and the inputs that once broke something. Arguments are files or
// folders of files; any broken promise aborts, and the sanitizers of the build report the rest.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

std::vector<std::filesystem::path> inputsUnder(const std::filesystem::path& path) {
    if (!std::filesystem::is_directory(path))
        return {path};
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

bool replay(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    if (!stream) {
        std::fprintf(stderr, "cannot read %s\n", file.c_str());
        return false;
    }
    const std::vector<char> bytes{std::istreambuf_iterator<char>(stream),
                                  std::istreambuf_iterator<char>()};
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // Paths are taken before the target may change folder.
    std::vector<std::filesystem::path> files;
    for (int k = 1; k < argc; ++k)
        for (const auto& file : inputsUnder(std::filesystem::absolute(argv[k])))
            files.push_back(file);
    if (files.empty()) {
        std::fprintf(stderr, "no inputs to replay\n");
        return 1;
    }
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    size_t replayed = 0;
    for (const auto& file : files)
        replayed += replay(file) ? 1 : 0;
    std::fprintf(stderr, "replayed %zu of %zu inputs\n", replayed, files.size());
    return replayed == files.size() ? 0 : 1;
}
