// The sweep's own device search: every board the device library can reach, opened and held
// until the sweep ends, so that no other program takes one mid-campaign.
#pragma once

#include "Chips.h"
#include "Devices.h"

#include <string>
#include <vector>

struct HeldBoard {
    DeviceEntry entry;    // open; handle and device information
    PresentBoard present; // its system path, and its chip's identity under kerbitsim
};

// Opens free boards one after another until none is left (the library's search: /dev/kerbit0
// to /dev/kerbit255 on Linux), at most `limit`. Stops early when `stop` says so (a Ctrl-C).
std::vector<HeldBoard> openEveryBoard(int limit, bool (*stop)());

// Closes every board.
void closeBoards(std::vector<HeldBoard>& boards);
void closeBoard(HeldBoard& board);

// The KERBITSIM_BOARD_<N> pairs for a board at /dev/kerbit<N> under kerbitsim; empty elsewhere.
std::string simulatedChipIdentity(const std::string& path);
