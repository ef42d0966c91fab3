#include "BoardServer.h"

#include "BoardLink.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

// Lets a chip's answers wait until the test lets them go.
class Gate {
  public:
    void wait() {
        std::unique_lock<std::mutex> lock(mutex);
        opened.wait(lock, [this] { return open; });
    }
    void release() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            open = true;
        }
        opened.notify_all();
    }

  private:
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
};

// Answers each vector with its cell's address and input in one byte; with a gate, its first
// answer waits for the gate, as a chip busy with a long solve does.
class GatedChip : public ChipModel {
  public:
    explicit GatedChip(Gate* gate) : gate(gate) {}
    uint8_t answer(uint8_t, uint8_t column, uint8_t row, uint8_t input, bool) override {
        if (gate && !answered) {
            gate->wait();
        }
        answered = true;
        return uint8_t(column << 5 | row << 2 | input);
    }

  private:
    Gate* gate;
    bool answered = false;
};

uint8_t expected(uint8_t column, uint8_t row, uint8_t input) {
    return uint8_t(column << 5 | row << 2 | input);
}

// Two boards served on a thread of the test's: board 0's chip waits for `gate`.
class ServedBoards : public ::testing::Test {
  protected:
    void SetUp() override {
        char name[] = "/tmp/boardserver-test.XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder = name;
        stop = eventfd(0, EFD_CLOEXEC);
        std::vector<BoardSetting> boards(2);
        boards[1].node = 1;
        server = std::make_unique<BoardServer>(
            boards,
            [this](int node) { return std::make_unique<GatedChip>(node == 0 ? &gate : nullptr); },
            trace);
        std::string error;
        ASSERT_TRUE(server->listen(folder, error)) << error;
        serving = std::thread([this] { server->serve(stop, [] { return false; }); });
    }

    void TearDown() override {
        gate.release();
        for (int fd : opened) {
            close(fd);
        }
        const uint64_t one = 1;
        EXPECT_EQ(::write(stop, &one, sizeof one), ssize_t(sizeof one));
        if (serving.joinable()) {
            serving.join();
        }
        server.reset();
        close(stop);
        rmdir(folder.c_str());
    }

    // A connection to the board at `node`, greeted open.
    int connectTo(int node) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = folder + "/" KERBITSIM_SOCKET_PREFIX + std::to_string(node);
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        opened.push_back(fd);
        EXPECT_EQ(connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        KerbitsimGreeting greeting{};
        EXPECT_EQ(recv(fd, &greeting, sizeof greeting, 0), ssize_t(sizeof greeting));
        EXPECT_EQ(greeting.status, kerbitsimGreetingOpen);
        return fd;
    }

    static void put(int fd, std::vector<uint8_t> packet) {
        EXPECT_EQ(send(fd, packet.data(), packet.size(), 0), ssize_t(packet.size()));
    }

    // The next answer on the connection, or nothing when none comes within `milliseconds`.
    static std::optional<std::vector<uint8_t>> answer(int fd, int milliseconds) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, milliseconds) != 1) {
            return std::nullopt;
        }
        std::vector<uint8_t> bytes(512);
        const ssize_t got = recv(fd, bytes.data(), bytes.size(), 0);
        bytes.resize(got < 0 ? 0 : std::size_t(got));
        return bytes;
    }

    Gate gate;
    Trace trace;
    std::string folder;
    int stop = -1;
    std::unique_ptr<BoardServer> server;
    std::thread serving;
    std::vector<int> opened;
};

constexpr int longEnough = 20000; // milliseconds; an answer that is coming comes long before

TEST_F(ServedBoards, ABoardBusyWithItsChipHoldsUpNoOther) {
    const int busy = connectTo(0);
    const int other = connectTo(1);
    for (int fd : {busy, other}) {
        put(fd, {0x00, 1}); // row 1
        put(fd, {0x10, 2}); // column 2
        put(fd, {0x20, 3}); // one vector
    }
    EXPECT_EQ(answer(other, longEnough), std::vector<uint8_t>{expected(2, 1, 3)})
        << "board 1 waited for board 0's chip";
    EXPECT_EQ(answer(busy, 0), std::nullopt) << "board 0's chip has not answered yet";
    gate.release();
    EXPECT_EQ(answer(busy, longEnough), std::vector<uint8_t>{expected(2, 1, 3)});
}

TEST_F(ServedBoards, OneBoardsAnswersComeInTheOrderOfItsPackets) {
    const int fd = connectTo(0);
    connectTo(1); // another board in use: board 0's chip answers off the serving loop
    // The second cell is chosen while the chip is still answering the first cell's vectors:
    // it must not change the cell those vectors go to.
    put(fd, {0x00, 1});
    put(fd, {0x10, 2});
    put(fd, {0x20, 1, 2});
    put(fd, {0x00, 3});
    put(fd, {0x10, 4});
    put(fd, {0x20, 0});
    put(fd, {0x30}); // a packet that answers nothing, between two that do
    put(fd, {0x20, 3});
    // Let the serving loop take every packet while the chip waits.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    gate.release();
    EXPECT_EQ(answer(fd, longEnough), (std::vector<uint8_t>{expected(2, 1, 1), expected(2, 1, 2)}));
    EXPECT_EQ(answer(fd, longEnough), std::vector<uint8_t>{expected(4, 3, 0)});
    EXPECT_EQ(answer(fd, longEnough), std::vector<uint8_t>{expected(4, 3, 3)});
}

} // namespace
