/*
 * Opens boards under generated names until the library refuses one, the limit is reached or the
 * stop callback asks for an end, and returns them still open. The caller then owns the handles and
 * releases them with closeBoards, or singly with closeBoard.
 */
#include "BoardSearch.h"

#include "Kerbit.h"

#include <cstdlib>
#include <string>

std::vector<HeldBoard> openEveryBoard(int limit, bool (*stop)()) {
    std::vector<HeldBoard> boards;
    for (int index = 0; index < limit && !(stop && stop()); ++index) {
        // A name of our own per board: the library binds each new name to the next free board.
        const std::string name = "kerbitsweep" + std::to_string(index);
        HeldBoard board;
        if (kerbitOpen(&board.entry.handle, name.c_str()) != KERBIT_OK) {
            break;
        }
        board.entry.deviceInfo = kerbitGetDeviceInformation(board.entry.handle);
        const char* path = board.entry.deviceInfo ? board.entry.deviceInfo->path : nullptr;
        board.present.path = path ? path : name;
        board.present.identity = simulatedChipIdentity(board.present.path);
        boards.push_back(board);
    }
    return boards;
}

void closeBoard(HeldBoard& board) {
    // The device information doubles as the mark of an open board; clearing it makes a second
    // close do nothing.
    if (board.entry.deviceInfo != nullptr) {
        kerbitClose(board.entry.handle);
        board.entry.deviceInfo = nullptr;
    }
}

void closeBoards(std::vector<HeldBoard>& boards) {
    for (HeldBoard& board : boards) {
        closeBoard(board);
    }
}

std::string simulatedChipIdentity(const std::string& path) {
    const std::string prefix = "/dev/kerbit";
    if (path.rfind(prefix, 0) != 0 || path.size() == prefix.size() ||
        path.find_first_not_of("0123456789", prefix.size()) != std::string::npos) {
        return "";
    }
    // For "/dev/kerbit12" this reads KERBITSIM_BOARD_12.
    const char* pairs = std::getenv(("KERBITSIM_BOARD_" + path.substr(prefix.size())).c_str());
    return pairs ? pairs : "";
}
