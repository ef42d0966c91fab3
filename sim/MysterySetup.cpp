/*
 * Turns the command options into the boards to serve. prepareMysteryBoards() has to run first: it
 * loads a board file or, given a seed, writes the exports and then the key. mysteryBoardAt() and
 * makeMysteryChip() read the setup it filled. Exports, key and chips call drawMysteryBoard() with
 * the same seed and parameters, which is what makes them agree.
 */
#include "MysterySetup.h"

#include "AtomicWrite.h"
#include "MysteryChip.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The whole text put in place as `path`, with exactly `mode`.
bool writeWhole(const std::string& path, const std::string& text, mode_t mode, std::string& error) {
    return writeFileAtomically(path, text, &error, mode, true);
}

} // namespace

bool prepareMysteryBoards(const SimOptions& options, MysterySetup& setup, std::string& error) {
    if (!options.boardFilePath.empty()) {
        std::ifstream in(options.boardFilePath, std::ios::binary);
        if (!in) {
            error =
                "cannot open the board file " + options.boardFilePath + ": " + std::strerror(errno);
            return false;
        }
        std::ostringstream text;
        // An empty file leaves the text empty, and parseBoardFile() refuses that as no board file.
        text << in.rdbuf();
        try {
            setup.loaded = parseBoardFile(text.str());
        } catch (const std::exception& refused) {
            error = options.boardFilePath + ": " + refused.what();
            return false;
        }
    }
    if (!options.mysterySeed) {
        return true;
    }
    setup.seed = options.mysterySeed;
    for (const auto& [board, path] : options.mysteryExports) {
        if (!writeWhole(path,
                        boardFileText(drawMysteryBoard(*setup.seed, board, options.parameters)),
                        0644, error)) {
            return false;
        }
    }
    if (!options.mysteryKeyPath.empty()) {
        // The set merges served and exported boards, so the key lists a board once and in
        // ascending order: nodes 3 and 4 with exports 4 and 7 give 3, 4, 7.
        std::set<int> boards;
        for (const BoardSetting& served : options.boards) {
            boards.insert(served.node);
        }
        for (const auto& exported : options.mysteryExports) {
            boards.insert(exported.first);
        }
        std::vector<MysteryBoard> drawn;
        for (int board : boards) {
            drawn.push_back(drawMysteryBoard(*setup.seed, board, options.parameters));
        }
        if (!writeWhole(options.mysteryKeyPath, mysteryKeyText(*setup.seed, drawn), 0600, error)) {
            return false;
        }
    }
    return true;
}

MysteryBoard mysteryBoardAt(const MysterySetup& setup, const SimOptions& options, int node) {
    // A loaded board is given for whatever node is asked, its own number aside; without one the
    // seed is dereferenced, so it must be set.
    return setup.loaded ? *setup.loaded : drawMysteryBoard(*setup.seed, node, options.parameters);
}

std::unique_ptr<ChipModel> makeMysteryChip(const MysterySetup& setup, const SimOptions& options,
                                           int node) {
    return std::make_unique<MysteryChip>(options.parameters, options.variation, node,
                                         mysteryBoardAt(setup, options, node));
}
