// Mystery boards: every defective cell carries a defect drawn from its circuit's candidates
// (chipmodel-dump --candidates) in place of the catalogue's, so that the listings no longer
// tell what a cell holds. The draw keeps each cell's class (a stuck-at cell gets a net tied to
// a rail, a short a bridge, an open an open), so each circuit keeps its mix of classes, and it
// depends on the seed and the board's number alone.
//
// This hides the answers from a casual look only: a student who decodes a board file or reads
// kerbitsim's memory finds them.
#pragma once

#include "ModelParameters.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct MysteryBoard {
    int board = 0; // the number the key and the students' submissions name it by
    // (circuit, cell) -> the defect's name, for every defective cell of the chip
    std::map<std::pair<int, int>, std::string> defects;
};

MysteryBoard drawMysteryBoard(uint64_t seed, int board, const ModelParameters& parameters);

// The answer key, "board,circuit,cell,defect" lines after a comment and a header.
std::string mysteryKeyText(uint64_t seed, const std::vector<MysteryBoard>& boards);

// A board file: the board's number in clear, its defects scrambled and checked, so that a
// student holds a board and not the seed.
std::string boardFileText(const MysteryBoard& board);

// The check a board file carries: it names the board's defects, the same for a drawn board and
// its board file, without telling them.
uint64_t boardCheck(const MysteryBoard& board);

// Throws std::runtime_error with the reason for a text that is no intact board file.
MysteryBoard parseBoardFile(const std::string& text);
