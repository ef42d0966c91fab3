// Thrown where the tool's behaviour ends the process; main catches it and returns the status.
// Keeping one exit point lets tests drive option handling and runs in-process.
#pragma once

struct ProcessExit {
    int status;
};
