// The chips of a campaign: each board carries one, named by its board's path or by the user,
// and recorded in DIR/chips with what kerbitsim says of it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct Chip {
    std::string name;     // kerbit3, or the label the user gave
    std::string path;     // the board's system path: /dev/kerbit3
    std::string identity; // the KERBITSIM_BOARD_<N> pairs under kerbitsim, else empty
};

// A board the sweep found and holds.
struct PresentBoard {
    std::string path;
    std::string identity;
};

// Why `name` cannot name a chip (it must match [A-Za-z0-9._-]{1,64}, not start with '.', and
// not be a name the campaign folder uses itself); empty when it can.
std::string chipNameProblem(std::string_view name);

// The name a board gets without --chips: its path's last part (/dev/kerbit3: kerbit3), made
// into a chip name.
std::string defaultChipName(const std::string& path);

// DIR/chips: the heading line, then "NAME PATH [PAIRS]" per chip, the path percent-encoded.
std::string chipsText(const std::vector<Chip>& chips);
// None, with `error` saying which line is wrong, when the text is no chips file.
std::optional<std::vector<Chip>> parseChips(std::string_view text, std::string& error);

// A --chips FILE: lines "PATH NAME"; blank lines and lines starting with '#' are skipped.
struct ChipLabel {
    std::string path;
    std::string name;
};
std::optional<std::vector<ChipLabel>> parseChipLabels(std::string_view text, std::string& error);

// Which chip each present board carries, for a new campaign or a resume.
struct ChipMatch {
    std::vector<Chip> chips;         // the campaign's chips: the recorded ones, then any added
    std::vector<int> chipOfBoard;    // per present board: its index in `chips`, -1 left alone
    std::vector<int> absentChips;    // recorded chips whose board is not present
    std::vector<int> addedChips;     // chips new to the campaign (all of them when it starts)
    std::vector<int> unlistedBoards; // boards left alone: not in the campaign, no --add-chips
    std::string error;               // a refusal: the matching cannot be trusted
};

// `recorded` is empty for a new campaign; then every present board becomes a chip. On a
// resume a board carries the recorded chip of the same path, and must have the same identity;
// another board joins only with `addChips` (always in pool mode, `pool`). `labels` name boards
// by path; a label that disagrees with a recorded chip's name is a refusal.
ChipMatch matchChips(const std::vector<Chip>& recorded, const std::vector<PresentBoard>& present,
                     const std::vector<ChipLabel>& labels, bool addChips, bool pool);
