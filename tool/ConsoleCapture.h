// Test helper: runs a piece of the tool with standard output and standard error captured,
// and records the exit status when the piece ends the process.
#pragma once

#include "ProcessExit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

struct CapturedConsole {
    std::string out;
    std::string err;
    std::optional<int> exitStatus; // set when the action threw ProcessExit
};

template <typename Action> CapturedConsole captureConsole(Action&& action) {
    CapturedConsole captured;
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    try {
        action();
    } catch (const ProcessExit& exit) {
        captured.exitStatus = exit.status;
    }
    std::fflush(stdout);
    captured.out = testing::internal::GetCapturedStdout();
    captured.err = testing::internal::GetCapturedStderr();
    return captured;
}

// A mutable argument vector with the program name in front, as main receives it.
class ArgumentVector {
  public:
    explicit ArgumentVector(std::vector<std::string> arguments) : storage_(std::move(arguments)) {
        storage_.insert(storage_.begin(), "kerbittest");
        for (auto& argument : storage_)
            pointers_.push_back(argument.data());
        pointers_.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(storage_.size()); }
    char** argv() { return pointers_.data(); }

  private:
    std::vector<std::string> storage_;
    std::vector<char*> pointers_;
};
