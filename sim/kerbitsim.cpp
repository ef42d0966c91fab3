// kerbitsim: runs a command with virtual Kerbit boards present as /dev/kerbit<N>.
#include "BoardIdentity.h"
#include "BoardLink.h"
#include "BoardServer.h"
#include "CommandProcess.h"
#include "FunctionalModel.h"
#include "MysterySetup.h"
#include "NetlistChip.h"
#include "ScriptedAnswers.h"
#include "SimOptions.h"
#include "Trace.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int failureStatus = 125;

int fail(const std::string& message) {
    std::fprintf(stderr, "kerbitsim: %s\n", message.c_str());
    return failureStatus;
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

#ifndef KERBIT_VERSION
#define KERBIT_VERSION "unknown"
#endif

#ifndef KERBITSIM_SHIM_FROM_BINARY
#define KERBITSIM_SHIM_FROM_BINARY "."
#endif

// The shim to preload, as an absolute path: the one given, else the one beside kerbitsim (the
// build tree), else the installed one, found from kerbitsim's own folder.
bool findShim(const std::string& given, std::string& shim, std::string& error) {
    std::string candidate = given;
    if (candidate.empty()) {
        char self[PATH_MAX];
        const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
        if (length <= 0) {
            error = "cannot find my own executable to locate libkerbitshim.so";
            return false;
        }
        self[length] = '\0';
        const std::string folder = folderOf(self);
        candidate = folder + "/libkerbitshim.so";
        if (access(candidate.c_str(), F_OK) != 0) {
            const std::string installed =
                folder + "/" KERBITSIM_SHIM_FROM_BINARY "/libkerbitshim.so";
            if (access(installed.c_str(), F_OK) == 0) {
                candidate = installed;
            }
        }
    }
    char resolved[PATH_MAX];
    if (!realpath(candidate.c_str(), resolved) || access(resolved, R_OK) != 0) {
        error = "cannot use the preload library " + candidate + ": " + std::strerror(errno);
        return false;
    }
    shim = resolved;
    return true;
}

// The loader splits LD_PRELOAD at blanks and colons.
bool preloadable(const std::string& path) {
    return path.find_first_of(" :\t") == std::string::npos;
}

// The private folder of the boards' sockets, removed when kerbitsim is done.
class SocketFolder {
  public:
    bool create(std::string& error) {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/kerbitsim.XXXXXX";
        // A socket path must fit 108 bytes, and COMMAND may change its folder: a deep or a
        // relative TMPDIR falls back to /tmp.
        if (pattern.size() > 80 || pattern[0] != '/') {
            pattern = "/tmp/kerbitsim.XXXXXX";
        }
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (!mkdtemp(name.data())) {
            error = "cannot create a folder for the boards' sockets: " +
                    std::string(std::strerror(errno));
            return false;
        }
        path = name.data();
        // The shim trusts only a folder of mode 0700, whatever the umask left of it.
        if (chmod(path.c_str(), 0700) != 0) {
            error = "cannot set the mode of " + path + ": " + std::strerror(errno);
            return false;
        }
        return true;
    }
    // The name COMMAND preloads the shim by: its own path, or where that holds a blank or a
    // colon (a checkout in "My Projects"), a link to it in this folder.
    bool preloadName(const std::string& shim, std::string& name, std::string& error) {
        if (preloadable(shim)) {
            name = shim;
            return true;
        }
        const std::string link = path + "/libkerbitshim.so";
        if (!preloadable(link)) {
            error = "neither the preload library's path nor the sockets' folder is free of "
                    "blanks and colons: " +
                    shim;
            return false;
        }
        if (symlink(shim.c_str(), link.c_str()) != 0) {
            error = "cannot link the preload library into " + path + ": " + std::strerror(errno);
            return false;
        }
        shimLink = link;
        name = link;
        return true;
    }
    ~SocketFolder() {
        if (!shimLink.empty()) {
            unlink(shimLink.c_str());
        }
        if (!path.empty() && rmdir(path.c_str()) != 0) {
            std::fprintf(stderr, "kerbitsim: cannot remove %s: %s\n", path.c_str(),
                         std::strerror(errno));
        }
    }
    const std::string& name() const { return path; }

  private:
    std::string path;
    std::string shimLink;
};

std::vector<std::pair<std::string, std::string>> commandEnvironment(const SimOptions& options,
                                                                    const MysterySetup& mystery,
                                                                    const std::string& folder,
                                                                    const std::string& shim) {
    std::string preload = shim;
    if (const char* old = std::getenv("LD_PRELOAD"); old && *old) {
        preload += std::string(" ") + old;
    }
    // An ASan-built COMMAND refuses to start when its runtime is not the first preload.
    std::string asan = "verify_asan_link_order=0";
    if (const char* old = std::getenv("ASAN_OPTIONS"); old && *old) {
        asan = std::strstr(old, "verify_asan_link_order") ? old : std::string(old) + ":" + asan;
    }
    std::vector<std::pair<std::string, std::string>> environment{
        {KERBITSIM_FOLDER_VARIABLE, folder}, {"LD_PRELOAD", preload}, {"ASAN_OPTIONS", asan}};
    // Each board's chip, so that the command can record which chip gave a result.
    for (const BoardSetting& board : options.boards) {
        const std::optional<uint64_t> check =
            mystery.active()
                ? std::optional(boardCheck(mysteryBoardAt(mystery, options, board.node)))
                : std::nullopt;
        environment.emplace_back(boardIdentityVariable(board.node),
                                 boardIdentity(options, board.node, check));
    }
    return environment;
}

} // namespace

int main(int argc, char** argv) {
    std::string error;
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    std::optional<SimOptions> parsed = parseSimOptions(arguments, ModelKind::netlist, error);
    if (!parsed) {
        std::fprintf(stderr, "kerbitsim: %s\nTry 'kerbitsim --help'.\n", error.c_str());
        return failureStatus;
    }
    const SimOptions& options = *parsed;
    if (options.help) {
        std::fputs(simUsage().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::puts("kerbitsim " KERBIT_VERSION); // the project's version, as the packages carry
        return 0;
    }
    // Refuse parameters the model cannot work with before any board is up.
    if (options.model == ModelKind::netlist) {
        if (const std::string refused = modelParameterError(options.parameters); !refused.empty()) {
            return fail(refused);
        }
    }
    MysterySetup mystery;
    if (!prepareMysteryBoards(options, mystery, error)) {
        return fail(error);
    }
    if (options.command.empty()) {
        return 0; // only the key and board files were asked for
    }
    std::optional<ScriptedAnswers> script;
    if (!options.scriptPath.empty() && !(script = loadScriptedAnswers(options.scriptPath, error))) {
        return fail(error);
    }
    std::string shim;
    if (!findShim(options.shimPath, shim, error)) {
        return fail(error);
    }
    Trace trace;
    if (!options.tracePath.empty() && !trace.open(options.tracePath)) {
        return fail("cannot write the trace " + options.tracePath + ": " + std::strerror(errno));
    }

    AnalogTrace analog;
    if (!options.analogTracePath.empty()) {
        if (options.model != ModelKind::netlist) {
            return fail("--trace-analog needs the netlist model");
        }
        if (!analog.open(options.analogTracePath)) {
            return fail("cannot write the analog trace " + options.analogTracePath + ": " +
                        std::strerror(errno));
        }
    }

    const BoardServer::ChipFactory makeChip = [&](int node) -> std::unique_ptr<ChipModel> {
        std::unique_ptr<ChipModel> model;
        if (mystery.active()) {
            model = makeMysteryChip(mystery, options, node);
        } else if (options.model == ModelKind::netlist) {
            model = std::make_unique<NetlistChip>(options.parameters, options.variation,
                                                  chipNumber(options, node), node, &analog);
        } else {
            model = makeFunctionalModel();
        }
        if (script) {
            model = std::make_unique<ScriptedModel>(*script, std::move(model));
        }
        return model;
    };

    CommandProcess command;
    if (!command.watchSignals(error)) {
        return fail(error);
    }
    SocketFolder folder;
    if (!folder.create(error)) {
        return fail(error);
    }
    std::string preload;
    if (!folder.preloadName(shim, preload, error)) {
        return fail(error);
    }
    int status = failureStatus;
    {
        BoardServer server(options.boards, makeChip, trace);
        if (!server.listen(folder.name(), error)) {
            return fail(error);
        }
        if (!command.start(options.command, commandEnvironment(options, mystery, folder.name(), preload), error)) {
            return fail(error);
        }
        server.serve(command.signalDescriptor(), [&] { return command.handleSignals(); });
        server.shutDown();
        status = command.exitStatus();
    }
    if (!trace.close()) {
        return fail("writing the trace " + options.tracePath + " failed");
    }
    if (!analog.close()) {
        return fail("writing the analog trace " + options.analogTracePath + " failed");
    }
    return status;
}
