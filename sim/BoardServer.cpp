#include "BoardServer.h"

#include "BoardLink.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <system_error>
#include <unistd.h>

namespace {

// Larger than any packet and than the shim's note, so that nothing is cut unseen.
constexpr std::size_t receiveBufferSize = 4096;

// How long a board that could not take a connection leaves its listener alone: long enough
// not to spin while descriptors are short, short enough that opens wait no longer than that.
constexpr std::chrono::milliseconds acceptBackOff{100};

bool outOfResources(int error) {
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

bool peerGone(int fd) {
    pollfd probe{fd, POLLIN, 0};
    return ::poll(&probe, 1, 0) == 1 && (probe.revents & (POLLHUP | POLLERR)) != 0;
}

bool isFailedWriteNote(const uint8_t* bytes, std::size_t length) {
    return length == kerbitsimNoteLength && bytes[0] == KERBITSIM_NOTE_MAGIC0 &&
           bytes[1] == KERBITSIM_NOTE_MAGIC1 && bytes[2] == KERBITSIM_NOTE_FAILED_WRITE;
}

} // namespace

BoardServer::BoardServer(const std::vector<BoardSetting>& settings, const ChipFactory& makeChip,
                         Trace& trace)
    : trace(trace) {
    for (const BoardSetting& setting : settings) {
        auto board = std::make_unique<Board>(setting);
        board->chip = makeChip(setting.node);
        boards.push_back(std::move(board));
    }
}

BoardServer::~BoardServer() {
    shutDown();
}

bool BoardServer::listen(const std::string& folder, std::string& error) {
    // Kept in reserve, so that a connection can still be taken and refused once every other
    // descriptor is in use. Taken first: a limit too low for it and every board fails here.
    spare = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (spare < 0) {
        error = std::string("cannot reserve a descriptor: ") + std::strerror(errno);
        return false;
    }
    doneSignal = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (doneSignal < 0) {
        error = std::string("cannot create an event descriptor: ") + std::strerror(errno);
        return false;
    }
    for (auto& board : boards) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        board->socketPath =
            folder + "/" KERBITSIM_SOCKET_PREFIX + std::to_string(board->setting.node);
        if (board->socketPath.size() >= sizeof address.sun_path) {
            error = "socket path too long: " + board->socketPath;
            return false;
        }
        std::memcpy(address.sun_path, board->socketPath.c_str(), board->socketPath.size() + 1);
        board->listener = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (board->listener < 0 ||
            ::bind(board->listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) !=
                0 ||
            ::listen(board->listener, 64) != 0) {
            error = "cannot create " + board->socketPath + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

void BoardServer::serve(int wakeFd, const std::function<bool()>& onWake) {
    // Started here, once COMMAND is: no thread is running while kerbitsim forks it. A board
    // whose thread cannot be had is served on this loop instead.
    for (auto& board : boards) {
        try {
            board->worker = std::make_unique<SerialWorker>();
        } catch (const std::system_error&) {
        }
    }
    std::vector<pollfd> polled;
    std::vector<Connection*> reading;
    std::vector<Board*> listening;
    for (;;) {
        polled.clear();
        reading.clear();
        listening.clear();
        for (auto& connection : connections) {
            if (connection->fd >= 0 && !connection->ended) {
                polled.push_back({connection->fd, POLLIN, 0});
                reading.push_back(connection.get());
            }
        }
        polled.push_back({doneSignal, POLLIN, 0});
        polled.push_back({wakeFd, POLLIN, 0});
        const auto now = std::chrono::steady_clock::now();
        int timeout = -1; // until the first board backing off may listen again
        for (auto& board : boards) {
            if (board->listener < 0) {
                continue;
            }
            if (board->resumeAt > now) {
                const auto wait =
                    std::chrono::ceil<std::chrono::milliseconds>(board->resumeAt - now);
                timeout = timeout < 0 ? int(wait.count()) : std::min(timeout, int(wait.count()));
                continue;
            }
            polled.push_back({board->listener, POLLIN, 0});
            listening.push_back(board.get());
        }
        // Lines of a busy exchange go out together, before the board waits again.
        trace.flush();
        if (::poll(polled.data(), polled.size(), timeout) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        // Connections first: a process that closed a board before another opened it is seen
        // closing first.
        for (std::size_t i = 0; i < reading.size(); ++i) {
            if (polled[i].revents != 0 && reading[i]->fd >= 0 && !reading[i]->ended &&
                !receive(*reading[i])) {
                endConnection(*reading[i]);
            }
        }
        if (polled[reading.size()].revents != 0) {
            takeOutcomes(false);
        }
        removeClosedConnections();
        if (polled[reading.size() + 1].revents != 0 && !onWake()) {
            return;
        }
        for (std::size_t i = 0; i < listening.size(); ++i) {
            if (polled[reading.size() + 2 + i].revents != 0 && listening[i]->listener >= 0) {
                accept(*listening[i]);
            }
        }
    }
}

void BoardServer::accept(Board& board) {
    for (;;) {
        // A blocking socket: every call on it says for itself that it must not wait.
        const int fd = ::accept4(board.listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0 && (errno == EINTR || errno == ECONNABORTED)) {
            continue;
        }
        // Refused at once where a descriptor can still be had for it; otherwise the listener,
        // readable as long as opens wait, is left alone for a while instead of spinning on it.
        if (fd < 0 && outOfResources(errno)) {
            if (!refuseWaiting(board)) {
                board.resumeAt = std::chrono::steady_clock::now() + acceptBackOff;
            }
            return;
        }
        if (fd < 0) {
            return; // EAGAIN once every waiting open is taken
        }
        // One open at a time on an exclusive board, as a real board's driver admits.
        const bool refused = board.setting.busy || (board.setting.exclusive && inUse(board));
        if (board.unplugged) {
            ::close(fd); // unplugged by the last packets of the connection before
            return;
        }
        KerbitsimGreeting greeting{};
        greeting.status = refused ? kerbitsimGreetingBusy : kerbitsimGreetingOpen;
        greeting.failingWrite = board.faults.failingWriteOnNewConnection();
        ::send(fd, &greeting, sizeof greeting, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (refused) {
            trace.event(board.setting.node, "busy");
            ::close(fd);
            continue;
        }
        trace.event(board.setting.node, "open");
        connections.push_back(std::make_unique<Connection>(
            Connection{fd, &board, DeviceProtocol(*board.chip), 0, false}));
    }
}

bool BoardServer::refuseWaiting(Board& board) {
    if (spare < 0) {
        return false;
    }
    ::close(spare);
    bool drained = false;
    for (;;) {
        const int fd = ::accept4(board.listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            drained = errno == EAGAIN || errno == EWOULDBLOCK;
            break;
        }
        KerbitsimGreeting greeting{};
        greeting.status = kerbitsimGreetingNoRoom;
        ::send(fd, &greeting, sizeof greeting, MSG_NOSIGNAL | MSG_DONTWAIT);
        ::close(fd);
        trace.event(board.setting.node, "no-room");
    }
    spare = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    return drained;
}

bool BoardServer::inUse(Board& board) {
    bool used = false;
    for (auto& connection : connections) {
        if (connection->board != &board || connection->fd < 0 || connection->ended) {
            continue;
        }
        // A host that closed the node and at once opened it again is not refused: its old
        // connection, closed before the new one came, is taken to its end first. (Closed here
        // once its last packets are answered: a close traced after this open, then.)
        if (peerGone(connection->fd) && !receive(*connection)) {
            endConnection(*connection);
            continue;
        }
        used = true;
    }
    return used;
}

bool BoardServer::receive(Connection& connection) {
    uint8_t packet[receiveBufferSize];
    for (;;) {
        const ssize_t length =
            ::recv(connection.fd, packet, sizeof packet, MSG_DONTWAIT | MSG_TRUNC);
        if (length < 0) {
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        }
        if (length == 0 && peerGone(connection.fd)) {
            return false;
        }
        connection.board->faults.packetWritten();
        post(connection, packet, std::min<std::size_t>(std::size_t(length), sizeof packet));
        if (connection.fd < 0) {
            return true; // unplugged by the packet, taken on this loop; already closed
        }
    }
}

void BoardServer::post(Connection& connection, const uint8_t* packet, std::size_t length) {
    Board& board = *connection.board;
    // Stamped as it arrives, so that the trace shows how long the answer took.
    Outcome outcome{&connection,
                    std::vector<uint8_t>(packet, packet + length),
                    trace.now(),
                    isFailedWriteNote(packet, length),
                    PacketVerdict::setting,
                    {}};
    // Taken at once, while nothing else of the board's is under way, is a packet that does not
    // ask the chip, and any packet while no other board is in use: nothing else can wait for
    // it then, and the host, which waits for the answer, is spared two hand-overs between
    // threads.
    if (!board.worker || (board.pending == 0 &&
                          (!DeviceProtocol::asksTheChip(packet, length) || aloneInUse(board)))) {
        work(outcome);
        takeOutcome(outcome);
        return;
    }
    ++connection.pending;
    ++board.pending;
    board.worker->post([this, outcome = std::move(outcome)]() mutable {
        work(outcome);
        bool first = false;
        {
            std::lock_guard<std::mutex> lock(doneMutex);
            first = done.empty();
            done.push_back(std::move(outcome));
        }
        if (first) {
            const uint64_t one = 1;
            [[maybe_unused]] ssize_t written = ::write(doneSignal, &one, sizeof one);
        }
    });
}

bool BoardServer::aloneInUse(const Board& board) const {
    return std::none_of(connections.begin(), connections.end(), [&board](const auto& connection) {
        return connection->board != &board && connection->fd >= 0 && !connection->ended;
    });
}

void BoardServer::work(Outcome& outcome) {
    if (!outcome.failedWrite) {
        outcome.verdict = outcome.connection->protocol.take(outcome.packet.data(),
                                                            outcome.packet.size(), outcome.answer);
    }
}

void BoardServer::takeOutcomes(bool wait) {
    if (wait) {
        pollfd ready{doneSignal, POLLIN, 0};
        while (::poll(&ready, 1, -1) < 0 && errno == EINTR) {
        }
    }
    // The signal is taken before the outcomes: one finished after this is signalled anew.
    uint64_t count = 0;
    [[maybe_unused]] ssize_t got = ::read(doneSignal, &count, sizeof count);
    std::vector<Outcome> finished;
    {
        std::lock_guard<std::mutex> lock(doneMutex);
        finished.swap(done);
    }
    for (Outcome& outcome : finished) {
        Connection& connection = *outcome.connection;
        --connection.pending;
        --connection.board->pending;
        takeOutcome(outcome);
        if (connection.ended && connection.pending == 0) {
            closeConnection(connection);
        }
    }
}

void BoardServer::takeOutcome(Outcome& outcome) {
    Connection& connection = *outcome.connection;
    Board& board = *connection.board;
    const int node = board.setting.node;
    // Unplugged meanwhile: the packets that were on their way are lost with the board.
    if (connection.fd < 0 || board.unplugged) {
        return;
    }
    const uint8_t* packet = outcome.packet.data();
    const std::size_t length = outcome.packet.size();
    if (outcome.failedWrite) {
        const std::size_t written = std::min<std::size_t>(packet[3], kerbitsimNoteMaxBytes);
        trace.packet(node, packet + 4, written, "write-failed", outcome.taken);
    } else if (outcome.verdict == PacketVerdict::inputs) {
        trace.packet(node, packet, length, nullptr, outcome.taken);
        takeInputs(connection, outcome.answer);
    } else {
        const bool ignored = outcome.verdict != PacketVerdict::setting;
        trace.packet(node, packet, length, ignored ? verdictName(outcome.verdict) : nullptr,
                     outcome.taken);
    }
}

void BoardServer::takeInputs(Connection& connection, const std::vector<uint8_t>& answer) {
    Board& board = *connection.board;
    const AnswerFate fate = board.faults.nextAnswer(answer.size());
    if (fate.unplugFirst) {
        unplug(board);
        return;
    }
    if (fate.stallBegins) {
        trace.event(board.setting.node, "stall");
    }
    if (fate.send) {
        send(connection, answer.data(), fate.length, fate.cutShort ? "short" : nullptr);
    }
    if (fate.unplugAfter) {
        unplug(board);
    }
}

void BoardServer::send(Connection& connection, const uint8_t* bytes, std::size_t length,
                       const char* note) {
    // A host that stops reading must not stop every other board: the answer is dropped.
    const bool sent = ::send(connection.fd, bytes, length, MSG_NOSIGNAL | MSG_DONTWAIT) >= 0;
    trace.answer(connection.board->setting.node, bytes, length, sent ? note : "dropped");
}

void BoardServer::endConnection(Connection& connection) {
    connection.ended = true;
    if (connection.pending == 0) {
        closeConnection(connection);
    }
}

void BoardServer::unplug(Board& board) {
    if (board.unplugged) {
        return;
    }
    board.unplugged = true;
    trace.event(board.setting.node, "unplug");
    stopListening(board);
    for (auto& connection : connections) {
        if (connection->board == &board && connection->fd >= 0) {
            ::close(connection->fd);
            connection->fd = -1;
        }
    }
}

void BoardServer::stopListening(Board& board) {
    if (board.listener >= 0) {
        ::close(board.listener);
        board.listener = -1;
        ::unlink(board.socketPath.c_str());
    }
}

void BoardServer::closeConnection(Connection& connection) {
    if (connection.fd >= 0) {
        trace.event(connection.board->setting.node, "close");
        ::close(connection.fd);
        connection.fd = -1;
    }
}

void BoardServer::removeClosedConnections() {
    // A connection's packets still with the worker keep it, closed or not, until they are back.
    connections.erase(std::remove_if(connections.begin(), connections.end(),
                                     [](const auto& connection) {
                                         return connection->fd < 0 && connection->pending == 0;
                                     }),
                      connections.end());
}

void BoardServer::shutDown() {
    for (auto& connection : connections) {
        if (connection->fd >= 0 && !connection->ended && !receive(*connection)) {
            connection->ended = true;
        }
    }
    // Every packet taken is answered before the boards go.
    auto pending = [this] {
        return std::any_of(connections.begin(), connections.end(),
                           [](const auto& connection) { return connection->pending > 0; });
    };
    while (pending()) {
        takeOutcomes(true);
    }
    for (auto& connection : connections) {
        closeConnection(*connection);
    }
    connections.clear();
    for (auto& board : boards) {
        board->worker.reset();
        stopListening(*board);
    }
    if (spare >= 0) {
        ::close(spare);
        spare = -1;
    }
    if (doneSignal >= 0) {
        ::close(doneSignal);
        doneSignal = -1;
    }
    trace.flush();
}
