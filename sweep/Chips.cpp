/*
 * Keeps the list of chips in a campaign and decides which connected board carries which chip. The
 * list is stored as text, one chip to a line, and read back strictly: the first bad line ends the
 * parse with its number in `error`. Names given by the user come from a looser text of path and
 * name pairs. matchChips brings the recorded chips, the boards present and those names together,
 * using the board's path as the key. All names go by the rules of chipNameProblem, whether they
 * are read or made up from a path.
 */
#include "Chips.h"

#include "PercentEncoding.h"

#include <algorithm>
#include <cstdio>

namespace {

const char chipsHeading[] = "# kerbitsweep chips 1";

// Plain ASCII ranges, so the answer does not depend on the locale.
bool isNameCharacter(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

// The lines of a text; a last line without its line end counts too.
std::vector<std::string_view> linesOf(std::string_view text) {
    // The views point into `text`, which must outlive them. "a\n" gives one line, since nothing is
    // left after the line end; "a\n\n" gives "a" and an empty line.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::vector<std::string_view> wordsOf(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t start = line.find_first_not_of(" \t\r", at);
        if (start == std::string_view::npos) {
            break;
        }
        // The last word has no blank after it; find_first_of then returns npos, which min turns
        // into the end of the line.
        const std::size_t end = std::min(line.find_first_of(" \t\r", start), line.size());
        words.push_back(line.substr(start, end - start));
        at = end;
    }
    return words;
}

} // namespace

// Returns the problem in words, or an empty string for a usable name.
std::string chipNameProblem(std::string_view name) {
    if (name.empty() || name.size() > 64) {
        return "a chip name has 1 to 64 characters";
    }
    if (!std::all_of(name.begin(), name.end(),
                     [](char c) { return isNameCharacter(static_cast<unsigned char>(c)); })) {
        return "a chip name has only letters, digits, '.', '_' and '-'";
    }
    if (name[0] == '.') {
        return "a chip name does not start with '.'";
    }
    if (name == "reports" || name == "vectors") {
        return "'" + std::string(name) + "' is a name the campaign folder uses itself";
    }
    return "";
}

std::string defaultChipName(const std::string& path) {
    // Without a separator find_last_of returns npos, and adding 1 wraps to 0, so the whole path is
    // taken. "/dev/bus:1" gives "bus_1".
    std::string name = path.substr(path.find_last_of("/\\") + 1);
    for (char& c : name) {
        if (!isNameCharacter(static_cast<unsigned char>(c))) {
            c = '_';
        }
    }
    if (name.size() > 64) {
        name.resize(64);
    }
    // By now the characters and the upper length are in order; what can still fail is an empty
    // name, a leading '.' or a reserved name. The prefix cures all three: "reports" becomes
    // "board_reports".
    if (!chipNameProblem(name).empty()) {
        name = "board_" + name;
        // The prefix may push a long name over the limit again, so it is cut a second time.
        name.resize(std::min<std::size_t>(name.size(), 64));
    }
    return name;
}

std::string chipsText(const std::vector<Chip>& chips) {
    std::string text = std::string(chipsHeading) + "\n";
    for (const Chip& chip : chips) {
        // parseChips splits the line at blanks, so the path is encoded to stay a single word. The
        // identity comes last and may itself hold blanks.
        text += chip.name + " " + percentEncoded(chip.path);
        if (!chip.identity.empty()) {
            text += " " + chip.identity;
        }
        text += "\n";
    }
    return text;
}

// Strict, unlike the label file: an empty line or a comment after the heading is an error. An
// empty list of chips is valid as long as the heading is there.
std::optional<std::vector<Chip>> parseChips(std::string_view text, std::string& error) {
    const std::vector<std::string_view> lines = linesOf(text);
    if (lines.empty() || lines[0] != chipsHeading) {
        error = "line 1 is not \"" + std::string(chipsHeading) + "\"";
        return std::nullopt;
    }
    std::vector<Chip> chips;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string_view> words = wordsOf(lines[i]);
        const std::optional<std::string> path =
            words.size() >= 2 ? percentDecoded(words[1]) : std::nullopt;
        // `path` is set only when there are at least two words, so words[0] exists once the first
        // test has passed.
        if (!path || !chipNameProblem(words[0]).empty()) {
            error = "line " + std::to_string(i + 1) + " is not \"NAME PATH [PAIRS]\"";
            return std::nullopt;
        }
        Chip chip{std::string(words[0]), *path, ""};
        const std::size_t pairs = lines[i].find(words[1]) + words[1].size();
        const std::size_t start = lines[i].find_first_not_of(' ', pairs);
        if (start != std::string_view::npos) {
            chip.identity = std::string(lines[i].substr(start));
        }
        // Names and paths must both be unique, because matchChips finds a chip's board by its path
        // alone.
        for (const Chip& earlier : chips) {
            if (earlier.name == chip.name || earlier.path == chip.path) {
                error = "line " + std::to_string(i + 1) + " repeats a chip name or path";
                return std::nullopt;
            }
        }
        chips.push_back(chip);
    }
    return chips;
}

// Reads one "PATH NAME" pair to a line; empty lines and lines starting with '#' are skipped but
// still counted in the line numbers. The path is taken as written, without decoding, so it cannot
// contain blanks.
std::optional<std::vector<ChipLabel>> parseChipLabels(std::string_view text, std::string& error) {
    std::vector<ChipLabel> labels;
    const std::vector<std::string_view> lines = linesOf(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::vector<std::string_view> words = wordsOf(lines[i]);
        if (words.empty() || words[0][0] == '#') {
            continue;
        }
        const std::string where = "line " + std::to_string(i + 1) + ": ";
        if (words.size() != 2) {
            error = where + "expected \"PATH NAME\"";
            return std::nullopt;
        }
        const std::string name(words[1]);
        if (const std::string problem = chipNameProblem(name); !problem.empty()) {
            error = where + "'" + name + "': " + problem;
            return std::nullopt;
        }
        for (const ChipLabel& earlier : labels) {
            if (earlier.path == words[0] || earlier.name == name) {
                error = where + "the path or the name was given before";
                return std::nullopt;
            }
        }
        labels.push_back({std::string(words[0]), name});
    }
    return labels;
}

// Works in two passes: recorded chips first look for their boards by path, then boards left over
// either join as new chips or are listed as unlisted. Recorded chips keep their index and new ones
// are appended. With chips at A and B, boards at B and C and `addChips` set, chip 0 is absent,
// board 0 gets chip 1 and board 1 becomes chip 2. On a conflict `error` is set and the rest of the
// result is incomplete.
ChipMatch matchChips(const std::vector<Chip>& recorded, const std::vector<PresentBoard>& present,
                     const std::vector<ChipLabel>& labels, bool addChips, bool pool) {
    ChipMatch match;
    match.chips = recorded;
    // Indexed by board, holding an index into `match.chips`; -1 means that no chip is assigned
    // yet.
    match.chipOfBoard.assign(present.size(), -1);
    auto labelOf = [&](const std::string& path) -> const ChipLabel* {
        const auto found = std::find_if(labels.begin(), labels.end(),
                                        [&](const ChipLabel& l) { return l.path == path; });
        return found == labels.end() ? nullptr : &*found;
    };
    for (std::size_t c = 0; c < recorded.size(); ++c) {
        const Chip& chip = recorded[c];
        // A label may repeat a recorded chip's name but not change it. This is checked before the
        // board is looked for, so it holds for absent chips too.
        if (const ChipLabel* label = labelOf(chip.path); label && label->name != chip.name) {
            match.error = "the campaign's chip at " + chip.path + " is " + chip.name + ", not " +
                          label->name + " as --chips says";
            return match;
        }
        const auto board = std::find_if(present.begin(), present.end(),
                                        [&](const PresentBoard& b) { return b.path == chip.path; });
        if (board == present.end()) {
            match.absentChips.push_back(int(c));
            continue;
        }
        // In pool mode the boards are alike by the user's word; a chip's identity still
        // names what ran, but any board may take any job.
        if (!pool && board->identity != chip.identity) {
            match.error = "the board at " + chip.path + " carries another chip than " + chip.name +
                          " did (" + (board->identity.empty() ? "none" : board->identity) +
                          ", was " + (chip.identity.empty() ? "none" : chip.identity) + ")";
            return match;
        }
        match.chipOfBoard[std::size_t(board - present.begin())] = int(c);
    }
    // A campaign without recorded chips takes every board. Later a new board joins only when asked
    // to, or in pool mode.
    const bool joining = recorded.empty() || addChips || pool;
    for (std::size_t b = 0; b < present.size(); ++b) {
        if (match.chipOfBoard[b] >= 0) {
            continue;
        }
        if (!joining) {
            match.unlistedBoards.push_back(int(b));
            continue;
        }
        const ChipLabel* label = labelOf(present[b].path);
        Chip chip{label ? label->name : defaultChipName(present[b].path), present[b].path,
                  present[b].identity};
        // Looks through recorded chips, absent ones included, and those added in this pass. Two
        // paths that end in the same file name get the same default name and are caught here.
        for (const Chip& other : match.chips) {
            if (other.name == chip.name) {
                match.error = "two chips would be named " + chip.name + " (" + other.path +
                              " and " + chip.path + "); name them with --chips FILE";
                return match;
            }
        }
        // The size before push_back is the index that the new chip is about to get, so both lines
        // must come ahead of it.
        match.chipOfBoard[b] = int(match.chips.size());
        match.addedChips.push_back(int(match.chips.size()));
        match.chips.push_back(chip);
    }
    return match;
}
