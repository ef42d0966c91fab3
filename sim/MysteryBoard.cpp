/*
 * Draws a defect for the defective cells of a board from a seed, and turns boards into an answer
 * key, a check value, and a scrambled board file and back. The draw depends on its arguments
 * alone, and nothing is stored between calls. Key, payload and check walk the sorted defect map,
 * which makes them independent of the order of insertion. Writing goes payload, scrambling, hex;
 * parsing undoes these steps in reverse and compares the check before it reads an entry.
 */
#include "MysteryBoard.h"

#include "Candidates.h"
#include "Catalogue.h"

#include <sstream>
#include <stdexcept>

namespace {

// splitmix64: a small, well-mixed generator, so that a cell's draw depends on its own key.
uint64_t mixed(uint64_t value) {
    value += 0x9e3779b97f4a7c15ULL;
    value = (value ^ (value >> 30)) * 0xbf58476d1ce4e5b9ULL;
    value = (value ^ (value >> 27)) * 0x94d049bb133111ebULL;
    return value ^ (value >> 31);
}

// Mixing again after each xor keeps the numbers apart by position: a plain xor would give board 1,
// circuit 2 the same key as board 2, circuit 1.
uint64_t cellKey(uint64_t seed, int board, int circuit, int cell) {
    return mixed(
        mixed(mixed(mixed(seed) ^ static_cast<uint64_t>(board)) ^ static_cast<uint64_t>(circuit)) ^
        static_cast<uint64_t>(cell));
}

// The scrambling of board files: a keystream from the board's number. Not encryption.
std::string scrambled(const std::string& text, int board) {
    std::string out = text;
    uint64_t state = mixed(0x6b65726269746d79ULL ^ static_cast<uint64_t>(board));
    for (size_t k = 0; k < out.size(); ++k) {
        if (k % 8 == 0) {
            state = mixed(state);
        }
        // A new 64-bit word serves eight bytes, lowest byte first: k = 10 takes bits 16 to 23 of
        // the second word. As xor undoes itself, the same call with the same board number restores
        // the text.
        out[k] = static_cast<char>(out[k] ^ static_cast<char>(state >> (8 * (k % 8))));
    }
    return out;
}

uint64_t checksum(const std::string& text) {
    uint64_t hash = 0xcbf29ce484222325ULL; // FNV-1a
    // Read as a signed char, a byte above 127 would be sign-extended into the hash's upper bits.
    for (unsigned char c : text) {
        hash = (hash ^ c) * 0x100000001b3ULL;
    }
    return hash;
}

const char hexDigits[] = "0123456789abcdef";

std::string hex(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        out += hexDigits[c >> 4];
        out += hexDigits[c & 15];
    }
    return out;
}

std::string unhex(const std::string& text) {
    if (text.size() % 2 != 0) {
        throw std::runtime_error("the data line is damaged");
    }
    std::string out;
    for (size_t k = 0; k < text.size(); k += 2) {
        const std::string pair = text.substr(k, 2);
        // std::stoi alone would also take a sign or a space, so that "+f" would pass as 15.
        // Upper-case digits are refused too, as hex() writes none.
        if (pair.find_first_not_of(hexDigits) != std::string::npos) {
            throw std::runtime_error("the data line is damaged");
        }
        out += static_cast<char>(std::stoi(pair, nullptr, 16));
    }
    return out;
}

} // namespace

MysteryBoard drawMysteryBoard(uint64_t seed, int board, const ModelParameters& parameters) {
    MysteryBoard drawn;
    drawn.board = board;
    for (int circuit = 0; circuit < circuitCount(); ++circuit) {
        const std::vector<Candidate> candidates = candidateDefects(circuit, parameters);
        const Circuit& record = circuitTable[circuit];
        for (int cell = 0; cell < record.cellCount; ++cell) {
            const uint8_t defectClass = record.cells[cell].defectClass;
            if (defectClass == 0) {
                continue; // the reference cell stays the reference
            }
            std::vector<const Candidate*> alike;
            for (const Candidate& candidate : candidates) {
                if (candidate.defectClass == defectClass) {
                    alike.push_back(&candidate);
                }
            }
            // The pick is an index among the candidates of the cell's class: with 5 of them, a key
            // of 17 picks index 2. Their number and order thus decide the draw, and a change to
            // either can give other boards for the same seed.
            const uint64_t pick = cellKey(seed, board, circuit, cell) % alike.size();
            drawn.defects[{circuit, cell}] = alike[pick]->name;
        }
    }
    return drawn;
}

std::string mysteryKeyText(uint64_t seed, const std::vector<MysteryBoard>& boards) {
    std::string text = "# kerbitsim mystery key, seed " + std::to_string(seed) +
                       ": the defect of every defective cell. Keep it private.\n"
                       "board,circuit,cell,defect\n";
    for (const MysteryBoard& board : boards) {
        for (const auto& [place, defect] : board.defects) {
            text += std::to_string(board.board) + "," + std::to_string(place.first) + "," +
                    std::to_string(place.second) + "," + defect + "\n";
        }
    }
    return text;
}

namespace {

std::string payloadOf(const MysteryBoard& board) {
    std::string payload;
    for (const auto& [place, defect] : board.defects) {
        payload +=
            std::to_string(place.first) + " " + std::to_string(place.second) + " " + defect + "\n";
    }
    return payload;
}

} // namespace

uint64_t boardCheck(const MysteryBoard& board) {
    // The board's number is not part of the payload, so two boards with equal defects share a
    // check.
    return checksum(payloadOf(board));
}

std::string boardFileText(const MysteryBoard& board) {
    const std::string payload = payloadOf(board);
    std::ostringstream text;
    text << "# kerbitsim board file 1: a mystery board. Serve it with\n"
         << "#   kerbitsim --board-file FILE -- COMMAND\n"
         << "board " << board.board << "\n"
         << "check " << std::hex << checksum(payload) << std::dec << "\n"
         << "data " << hex(scrambled(payload, board.board)) << "\n";
    return text.str();
}

MysteryBoard parseBoardFile(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    MysteryBoard board;
    bool haveBoard = false, haveCheck = false, haveData = false;
    uint64_t check = 0;
    std::string data;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream words(line);
        std::string keyword;
        words >> keyword;
        // A number outside 0 to 255 fails this test, falls through the chain and ends in the throw
        // below.
        if (keyword == "board" && (words >> board.board) && board.board >= 0 && board.board < 256) {
            haveBoard = true;
        } else if (keyword == "check" && (words >> std::hex >> check)) {
            haveCheck = true;
        } else if (keyword == "data" && (words >> data)) {
            haveData = true;
        } else {
            throw std::runtime_error("'" + line + "' is no line of a board file");
        }
    }
    if (!haveBoard || !haveCheck || !haveData) {
        throw std::runtime_error("not a board file (no board, check or data line)");
    }
    // Unscrambling waits for the end of the loop because the keystream needs the board number, and
    // the three lines may come in any order.
    const std::string payload = scrambled(unhex(data), board.board);
    if (checksum(payload) != check) {
        throw std::runtime_error("the board file is damaged (its check does not match)");
    }
    std::istringstream entries(payload);
    while (std::getline(entries, line)) {
        std::istringstream words(line);
        int circuit = -1, cell = -1;
        std::string defect;
        // isValidCircuit() has to come before the table lookup that it guards. The defect is read
        // as one word, so its name must hold no space.
        if (!(words >> circuit >> cell >> defect) || !isValidCircuit(circuit) || cell < 1 ||
            cell >= circuitTable[circuit].cellCount) {
            throw std::runtime_error("the board file names no cell of the chip");
        }
        board.defects[{circuit, cell}] = defect;
    }
    return board;
}
