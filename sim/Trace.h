// The packet trace: one line per packet, per answer and per board event.
//
//   TIME NODE > LENGTH HEX [NOTE]   a packet the host wrote to board NODE
//   TIME NODE < LENGTH HEX [NOTE]   the answer board NODE sent back
//   TIME NODE ! EVENT              open, close, busy, unplug, stall
// TIME is microseconds since kerbitsim started: for a packet the time kerbitsim received it
// (before the board answered), for an answer the time it was sent; HEX the bytes as lower-case
// hex digit pairs without separators, "-" when there are none. NOTE says why a packet was
// ignored (unknown-kind, wrong-length) or that its write was failed on purpose (write-failed),
// and that an answer was cut short (short) or could not be delivered (dropped).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

class Trace {
  public:
    Trace() = default;
    Trace(const Trace&) = delete;
    Trace& operator=(const Trace&) = delete;
    ~Trace();

    // Starts tracing into `path` (replaced if it exists). False when it cannot be created.
    bool open(const std::string& path);
    // Traces into a stream the caller owns and closes.
    void attach(std::FILE* stream);
    bool enabled() const { return stream != nullptr; }

    // Microseconds since the trace started, to stamp a packet taken now but traced later.
    unsigned long long now() const { return stream ? elapsed() : 0; }

    // `taken`: the packet's time stamp, from now(); the time of the call when absent.
    void packet(int node, const uint8_t* bytes, std::size_t length, const char* note = nullptr,
                std::optional<unsigned long long> taken = std::nullopt);
    void answer(int node, const uint8_t* bytes, std::size_t length, const char* note = nullptr);
    void event(int node, const char* what);

    // Pushes buffered lines out; false when the file could not take them.
    bool flush();
    // Finishes the file; false when any line could not be written.
    bool close();

  private:
    std::FILE* stream = nullptr;
    bool owned = false;
    uint64_t startMicroseconds = 0;

    // The time stamp of a line: microseconds since the trace was started.
    unsigned long long elapsed() const;
    void bytesLine(unsigned long long time, int node, char direction, const uint8_t* bytes,
                   std::size_t length, const char* note);
};
