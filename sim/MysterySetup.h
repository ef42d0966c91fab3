// kerbitsim's side of mystery boards: the key and board files it writes before serving, the
// board file it reads, and the chip each board then carries.
#pragma once

#include "ChipModel.h"
#include "MysteryBoard.h"
#include "SimOptions.h"

#include <memory>
#include <optional>
#include <string>

struct MysterySetup {
    std::optional<uint64_t> seed;       // --mystery
    std::optional<MysteryBoard> loaded; // --board-file
    bool active() const { return seed || loaded; }
};

// Reads the board file, writes the key (mode 0600, whatever the umask) and the exported board
// files. False with the reason when any of it fails; nothing is served then.
bool prepareMysteryBoards(const SimOptions& options, MysterySetup& setup, std::string& error);

// The board at `node`: its drawn board, or the loaded one. Only for an active setup.
MysteryBoard mysteryBoardAt(const MysterySetup& setup, const SimOptions& options, int node);

// The chip of that board.
std::unique_ptr<ChipModel> makeMysteryChip(const MysterySetup& setup, const SimOptions& options,
                                           int node);
