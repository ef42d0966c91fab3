/*
 * Writes packets, answers and events as lines of text to a stream, each stamped with the
 * microseconds since open or attach. While no stream is set, the writing methods do nothing, so
 * callers need not ask whether tracing is on.
 */
#include "Trace.h"

#include <ctime>

namespace {

uint64_t monotonicMicroseconds() {
    timespec now{};
    // This clock is not moved when the system time is set, so differences stay meaningful.
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000u + uint64_t(now.tv_nsec) / 1000u;
}

} // namespace

Trace::~Trace() {
    close();
}

bool Trace::open(const std::string& path) {
    close();
    // "e": the trace must not leak into COMMAND as an open descriptor.
    stream = std::fopen(path.c_str(), "we");
    if (!stream) {
        return false;
    }
    owned = true;
    startMicroseconds = monotonicMicroseconds();
    return true;
}

// The stream stays the caller's: close flushes it but does not close it.
void Trace::attach(std::FILE* target) {
    close();
    stream = target;
    owned = false;
    startMicroseconds = monotonicMicroseconds();
}

unsigned long long Trace::elapsed() const {
    return monotonicMicroseconds() - startMicroseconds;
}

// Bytes 0a ff for node 1 at time 15 give "15 1 > 2 0aff". An empty packet shows "-", which keeps
// the note in its column.
void Trace::bytesLine(unsigned long long time, int node, char direction, const uint8_t* bytes,
                      std::size_t length, const char* note) {
    static const char digits[] = "0123456789abcdef";
    std::fprintf(stream, "%llu %d %c %zu ", time, node, direction, length);
    if (length == 0) {
        std::fputc('-', stream);
    }
    for (std::size_t i = 0; i < length; ++i) {
        std::fputc(digits[bytes[i] >> 4], stream);
        std::fputc(digits[bytes[i] & 15], stream);
    }
    if (note) {
        std::fprintf(stream, " %s", note);
    }
    std::fputc('\n', stream);
}

void Trace::packet(int node, const uint8_t* bytes, std::size_t length, const char* note,
                   std::optional<unsigned long long> taken) {
    if (stream) {
        bytesLine(taken.value_or(elapsed()), node, '>', bytes, length, note);
    }
}

void Trace::answer(int node, const uint8_t* bytes, std::size_t length, const char* note) {
    if (stream) {
        bytesLine(elapsed(), node, '<', bytes, length, note);
    }
}

void Trace::event(int node, const char* what) {
    if (stream) {
        std::fprintf(stream, "%llu %d ! %s\n", elapsed(), node, what);
    }
}

bool Trace::flush() {
    return !stream || (std::fflush(stream) == 0 && !std::ferror(stream));
}

bool Trace::close() {
    if (!stream) {
        return true;
    }
    bool good = flush();
    if (owned) {
        // fclose comes first in the expression so that it runs even after a failed flush.
        good = std::fclose(stream) == 0 && good;
    }
    stream = nullptr;
    owned = false;
    return good;
}
