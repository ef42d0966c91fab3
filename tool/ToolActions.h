// What kerbittest does once its command line is read: one entry per action, as the entry
// point carries them out.
#pragma once

#include "Options.h"

#include <array>

struct ActionEntry {
    ToolAction action;
    const char* name;
    // Carries the action out for `command`; returns the exit status it ends the tool with,
    // should it be the command's last action.
    int (*carryOut)(const CommandLine& command);
};

// Indexed by ToolAction.
extern const std::array<ActionEntry, toolActionCount> actionTable;

const ActionEntry& actionEntry(ToolAction action);

// The log threshold the command line asks for, then each of its actions in order, the run left
// out unless `withRun` (the fuzz target has no chip to run on). Returns the status of the last
// action carried out; a run may also end the process by throwing ProcessExit.
int carryOut(const CommandLine& command, bool withRun = true);
