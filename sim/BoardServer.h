// The virtual boards at work: one listening socket per board in a private folder, one
// connection per open of a board's node, each with its own protocol state. One loop serves
// every socket; each board's packets are taken in order by a worker of its own, so that the
// chip's time is spent while the host pauses and no board waits for another.
#pragma once

#include "ChipModel.h"
#include "DeviceProtocol.h"
#include "FaultPlan.h"
#include "SerialWorker.h"
#include "SimOptions.h"
#include "Trace.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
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

    // Takes every packet still waiting and answers it, then closes all connections and removes
    // the sockets.
    void shutDown();

  private:
    struct Board {
        explicit Board(const BoardSetting& setting) : setting(setting), faults(setting.faults) {}
        BoardSetting setting;
        std::unique_ptr<ChipModel> chip;
        // Takes the board's packets in turn off the serving loop, while it serves.
        std::unique_ptr<SerialWorker> worker;
        std::string socketPath;
        int listener = -1;
        BoardFaults faults;
        std::size_t pending = 0; // packets with the worker whose outcome has not come back
        bool unplugged = false;
        // While out of descriptors, the listener is left alone until then.
        std::chrono::steady_clock::time_point resumeAt{};
    };
    struct Connection {
        int fd;
        Board* board;
        DeviceProtocol protocol; // used by the board's worker alone
        std::size_t pending = 0; // packets with the worker whose outcome has not come back
        bool ended = false;      // the host closed it: closed here once nothing is pending
    };
    // One packet as the board's worker took it, back on the serving loop.
    struct Outcome {
        Connection* connection;
        std::vector<uint8_t> packet;
        unsigned long long taken; // when the serving loop received it
        bool failedWrite;         // the shim's note of a write it failed
        PacketVerdict verdict;
        std::vector<uint8_t> answer;
    };

    std::vector<std::unique_ptr<Board>> boards;
    std::vector<std::unique_ptr<Connection>> connections;
    Trace& trace;
    int spare = -1; // a descriptor held back for refusing connections when none is left
    // Outcomes the workers have finished, in each board's order; `doneSignal` (an eventfd)
    // turns readable when some are waiting.
    std::mutex doneMutex;
    std::vector<Outcome> done;
    int doneSignal = -1;

    void accept(Board& board);
    // Takes every waiting connection on the spare descriptor and refuses it (no room); true
    // once none is left waiting.
    bool refuseWaiting(Board& board);
    // True while a connection to the board is open.
    bool inUse(Board& board);
    // Takes every waiting message of the connection; false once the host has closed it.
    bool receive(Connection& connection);
    // Hands one packet to the board's worker, or takes it at once.
    void post(Connection& connection, const uint8_t* packet, std::size_t length);
    // True while no other board has a connection open.
    bool aloneInUse(const Board& board) const;
    // What the board makes of the packet: the part that may take the chip's time.
    static void work(Outcome& outcome);
    // Handles the outcomes the workers have finished; with `wait`, waits for one first.
    void takeOutcomes(bool wait);
    // Traces the packet, and sends its answer as the board's faults decide.
    void takeOutcome(Outcome& outcome);
    void takeInputs(Connection& connection, const std::vector<uint8_t>& answer);
    void send(Connection& connection, const uint8_t* bytes, std::size_t length, const char* note);
    // The host closed the connection: closed here now or once its last packet is answered.
    void endConnection(Connection& connection);
    void unplug(Board& board);
    // Closes the board's socket and removes its node.
    void stopListening(Board& board);
    void closeConnection(Connection& connection);
    void removeClosedConnections();
};
