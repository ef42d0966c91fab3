// The virtual boards at work: one listening socket per board in a private folder, one
// connection per open of a board's node, each with its own protocol state.
#pragma once

#include "ChipModel.h"
#include "DeviceProtocol.h"
#include "FaultPlan.h"
#include "SimOptions.h"
#include "Trace.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class BoardServer {
  public:
    // Makes the chip of the board at a node, once, when the server starts: that chip and its
    // state serve every connection to the board while the server runs.
    using ChipFactory = std::function<std::unique_ptr<ChipModel>(int node)>;

    BoardServer(const std::vector<BoardSetting>& boards, const ChipFactory& makeChip, Trace& trace);
    BoardServer(const BoardServer&) = delete;
    BoardServer& operator=(const BoardServer&) = delete;
    ~BoardServer();

    // Creates the boards' sockets in `folder`. False with the reason in `error`.
    bool listen(const std::string& folder, std::string& error);

    // Serves the boards until `onWake` returns false. `onWake` runs whenever `wakeFd` turns
    // readable; it reads the descriptor itself.
    void serve(int wakeFd, const std::function<bool()>& onWake);

    // Takes every packet still waiting, then closes all connections and removes the sockets.
    void shutDown();

  private:
    struct Board {
        BoardSetting setting;
        std::unique_ptr<ChipModel> chip;
        std::string socketPath;
        int listener = -1;
        std::unique_ptr<BoardFaults> faults;
        bool unplugged = false;
        // While out of descriptors, the listener is left alone until then.
        std::chrono::steady_clock::time_point resumeAt{};
    };
    struct Connection {
        int fd;
        Board* board;
        DeviceProtocol protocol;
    };

    std::vector<std::unique_ptr<Board>> boards;
    std::vector<std::unique_ptr<Connection>> connections;
    Trace& trace;
    std::vector<uint8_t> answer;
    int spare = -1; // a descriptor held back for refusing connections when none is left

    void accept(Board& board);
    // Takes every waiting connection on the spare descriptor and refuses it (no room); true
    // once none is left waiting.
    bool refuseWaiting(Board& board);
    // True while a connection to the board is open.
    bool inUse(Board& board);
    // Takes every waiting message of the connection; false once it is closed.
    bool receive(Connection& connection);
    void takePacket(Connection& connection, const uint8_t* packet, std::size_t length);
    void takeInputs(Connection& connection);
    void send(Connection& connection, const uint8_t* bytes, std::size_t length, const char* note);
    void unplug(Board& board);
    // Closes the board's socket and removes its node.
    void stopListening(Board& board);
    void closeConnection(Connection& connection);
    void removeClosedConnections();
};
