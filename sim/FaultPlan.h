// The faults a board is told to show, and what they make of each packet: which write fails,
// which answer goes short, when the board stalls and when it is unplugged. Pure counting, apart
// from the sockets that carry the packets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

// Counts start at 1; 0 means the fault is off.
struct FaultPlan {
    uint64_t shortAnswerAt = 0;  // this read (input packet) gets one byte less
    uint64_t failingWriteAt = 0; // this packet's write fails with EIO
    std::optional<uint64_t> unplugAfter =
        std::nullopt; // unplugged once this many input packets were answered
    std::optional<uint64_t> stallAfter =
        std::nullopt; // answers nothing more after this many input packets
};

// What a board does with its answer to one input packet.
struct AnswerFate {
    bool unplugFirst = false; // unplugged on taking the packet: no answer
    bool withheld = false;    // stalled: no answer
    bool stallBegins = false; // the first answer a stall withholds
    std::size_t length = 0;   // bytes of the answer sent; none at all for an empty answer
    bool send = false;        // a message goes out (an empty answer sends none)
    bool cutShort = false;    // one byte less than the answer
    bool unplugAfter = false; // unplugged once the answer is out

    bool operator==(const AnswerFate&) const = default;
};

// One board's faults as its packets come: counts every packet the host wrote (failed writes
// included) and every input packet taken.
class BoardFaults {
  public:
    explicit BoardFaults(const FaultPlan& plan) : plan(plan) {}

    // A packet the host wrote to the board, or a write the host failed on purpose.
    void packetWritten() { ++packets; }

    // The write on a connection opened now (1 = its first) that the host is to fail, or 0
    // when none is left to fail or it lies too far ahead to be told.
    uint32_t failingWriteOnNewConnection() const;

    // The fate of the answer to the next input packet, whose full answer has `answerLength`
    // bytes.
    AnswerFate nextAnswer(std::size_t answerLength);

    uint64_t readsTaken() const { return reads; }

  private:
    FaultPlan plan;
    uint64_t packets = 0;
    uint64_t reads = 0;
    bool stalled = false;
};
