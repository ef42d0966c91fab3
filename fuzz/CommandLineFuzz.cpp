// Fuzz entry on the command line: byte 0 picks how many boards the fake device offers, the
// rest, split at NUL bytes, is the argument vector behind the program name. The command line is
// read and carried out as the tool's entry does it, but for the run itself: listings print, the
// AG model is written, -devlist lists the fake boards. Files are written in a scratch folder
// only; the option state is reset per input.
#include "Catalogue.h"
#include "ConsoleLog.h"
#include "FakeKerbitDevice.h"
#include "FuzzCheck.h"
#include "Options.h"
#include "ProcessExit.h"
#include "ToolActions.h"

#include <algorithm>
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

bool asks(const CommandLine& command, ToolAction action) {
    return std::find(command.actions.begin(), command.actions.end(), action) !=
           command.actions.end();
}

void checkCommand(const CommandLine& command, const std::vector<char*>& argv) {
    const RunSettings& settings = command.settings;
    FUZZ_CHECK(settings.defectMask == -1 || settings.defectMask == 1 || settings.defectMask == 7);
    // A cell number is never kept negative: it is refused, or it stays unset.
    FUZZ_CHECK(settings.singleDefect >= -1);
    FUZZ_CHECK(!command.actions.empty() && command.actions.size() <= 2);
    // The model comes first, and only for a circuit the catalogue has.
    for (std::size_t k = 1; k < command.actions.size(); ++k)
        FUZZ_CHECK(command.actions[k] != ToolAction::writeAgModel);
    if (asks(command, ToolAction::writeAgModel) || asks(command, ToolAction::listDefects) ||
        asks(command, ToolAction::run))
        FUZZ_CHECK(isValidCircuit(settings.circuitNumber));
    FUZZ_CHECK(asks(command, ToolAction::refuse) == !command.refusal.empty());
    // A run tests the last argument, and nothing else names a test file.
    FUZZ_CHECK(asks(command, ToolAction::run) == (command.testFile != nullptr));
    if (command.testFile != nullptr)
        FUZZ_CHECK(command.testFile == argv[argv.size() - 2]);
}

// The model file, when one was written, holds the model; then it goes, so the folder stays
// empty.
void checkAndRemoveModel(const CommandLine& command) {
    if (!command.settings.given(optAgm))
        return;
    const std::string& name = *command.settings.optionValues[optAgm];
    struct stat status {};
    if (lstat(name.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
        FUZZ_CHECK(asks(command, ToolAction::writeAgModel));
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
    CommandLine command;
    try {
        command = handleOptions(argc, argv.data());
        checkCommand(command, argv);
        carryOut(command, false);
    } catch (const ProcessExit& exit) {
        // Only memory running out ends the process before the run.
        FUZZ_CHECK(exit.status == -1);
    }
    checkAndRemoveModel(command);
    // Every device the listing opened is closed again.
    FUZZ_CHECK(KerbitContextFirst == nullptr);
    resetOptionState();
    return 0;
}
