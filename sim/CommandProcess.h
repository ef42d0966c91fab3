// COMMAND as kerbitsim runs it: started with the boards' environment, watched through a
// signal descriptor, and handed the signals kerbitsim receives.
#pragma once

#include <csignal>
#include <string>
#include <sys/types.h>
#include <vector>

class CommandProcess {
  public:
    CommandProcess() = default;
    CommandProcess(const CommandProcess&) = delete;
    CommandProcess& operator=(const CommandProcess&) = delete;
    ~CommandProcess();

    // Blocks the signals kerbitsim handles and opens the descriptor that reports them. Must
    // come before any other thread or child exists.
    bool watchSignals(std::string& error);
    int signalDescriptor() const { return signalFd; }

    // Starts `command` with the given variables added to the environment.
    bool start(const std::vector<std::string>& command,
               const std::vector<std::pair<std::string, std::string>>& environment,
               std::string& error);

    // Handles what the signal descriptor reports: passes SIGINT, SIGTERM, SIGHUP and SIGQUIT on
    // to COMMAND. False once COMMAND has ended.
    bool handleSignals();

    // COMMAND's exit status, 128 + N when signal N ended it.
    int exitStatus() const { return status; }

  private:
    int signalFd = -1;
    sigset_t originalMask{}; // the mask before watchSignals, restored for COMMAND
    pid_t child = -1;
    int status = 0;
    bool ended = false;
};
