// Fuzz entry on the command line: byte 0 picks how many boards the fake device offers, the
// rest, split at NUL bytes, is the argument vector behind the program name. Option handling
// runs as the tool's entry runs it: listings print, the AG model is written, -devlist lists the
// fake boards. Files are written in a scratch folder only; the option state is reset per input.
#include "Catalogue.h"
#include "ConsoleLog.h"
#include "FakeKerbitDevice.h"
#include "FuzzCheck.h"
#include "Options.h"
#include "ProcessExit.h"
#include "RunSettings.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string scratchFolder;

void removeScratchFolder() {
    if (!scratchFolder.empty())
        rmdir(scratchFolder.c_str());
}

// Option parameters name files relative to the scratch folder: a slash never reaches a path.
std::vector<std::string> splitArguments(const uint8_t* data, size_t size) {
    std::vector<std::string> arguments{"kerbittest"};
    std::string current;
    for (size_t k = 0; k < size; ++k) {
        const char c = static_cast<char>(data[k]);
        if (c == '\0') {
            arguments.push_back(current);
            current.clear();
        } else {
            current += c == '/' ? '_' : c;
        }
    }
    if (size > 0)
        arguments.push_back(current);
    return arguments;
}

void checkSettings(int argc, int scanned) {
    FUZZ_CHECK(runSettings.defectMask == -1 || runSettings.defectMask == 1 ||
               runSettings.defectMask == 7);
    // A cell number is never kept negative: it is refused, or it stays unset.
    FUZZ_CHECK(runSettings.singleDefect >= -1);
    if (scanned == -1)
        return;
    // A run or a usage text follows; either way a circuit was named.
    FUZZ_CHECK(scanned == argc || scanned == argc - 1);
    FUZZ_CHECK(runSettings.circuitNumber >= 0);
    if (scanned == argc - 1)
        FUZZ_CHECK(isValidCircuit(runSettings.circuitNumber));
}

// The model file, when one was written, holds the model; then it goes, so the folder stays
// empty.
void checkAndRemoveModel() {
    if (!runSettings.given(optAgm))
        return;
    const std::string& name = *runSettings.optionValues[optAgm];
    struct stat status {};
    if (lstat(name.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
        FUZZ_CHECK(isValidCircuit(runSettings.circuitNumber));
        FUZZ_CHECK(status.st_size > 0);
        unlink(name.c_str());
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char folder[] = "/tmp/kerbit-fuzz-cli.XXXXXX";
    if (mkdtemp(folder) == nullptr || chdir(folder) != 0)
        std::abort();
    scratchFolder = folder;
    std::atexit(removeScratchFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    static const std::vector<std::string> boardPaths = {"/dev/kerbit0", "/dev/kerbit1"};
    const size_t boards = data[0] % (boardPaths.size() + 1);
    FakeKerbitDevice device({boardPaths.begin(), boardPaths.begin() + boards});

    std::vector<std::string> arguments = splitArguments(data + 1, size - 1);
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(arguments.size());

    resetOptionState();
    verbosityThreshold = 0;
    try {
        // The entry prints the usage text alone when no argument follows the program name.
        const int scanned = argc < 2 ? -1 : handleOptions(argc, argv.data());
        checkSettings(argc, scanned);
        if (scanned == -1 || scanned == argc)
            printUsage(argv[0]);
    } catch (const ProcessExit& exit) {
        FUZZ_CHECK(exit.status == 0 || exit.status == -1);
    }
    checkAndRemoveModel();
    // Every device the listing opened is closed again.
    FUZZ_CHECK(KerbitContextFirst == nullptr);
    resetOptionState();
    return 0;
}
