// A scripted fake device for tests of anything that drives the Kerbit library.
//
// Constructing a FakeKerbitDevice installs it as the library's back-end (kerbitInstallBackend);
// destroying it closes every context still open and puts the previous back-end back. Only one
// may exist at a time. It offers a list of devices by path, records every packet written, every
// read asked for and every close, and answers reads from a script, then from a callback, then in
// full with counting bytes (0, 1, 2, ... across all reads, wrapping at 256).
//
//     FakeKerbitDevice fake({"/dev/kerbit0"});
//     KerbitHandle h;
//     kerbitOpen(&h, "Kerbit0");             // gets fake.handleOf(0)
//     fake.scriptRead({0x03, 0x01});         // the next read gets these bytes (a short answer
//                                            // when fewer than asked for)
//     fake.failWrite(3);                     // the 3rd write from now reports failure
//     ... kerbitGetOutput(...) ...
//     fake.events();                         // writes and reads in order
#ifndef FAKE_KERBIT_DEVICE_H
#define FAKE_KERBIT_DEVICE_H

#include "Kerbit.h"
#include "KerbitBackend.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

class FakeKerbitDevice {
  public:
    struct Event {
        enum class Kind { Write, Read, Close };
        Kind kind;
        KerbitHandle handle;
        std::vector<uint8_t> bytes; // Write: the packet
        uint32_t length = 0;        // Read: the number of bytes asked for
    };

    // Produces the answer to one read; fewer bytes than `length` make a short answer.
    using Answer = std::function<std::vector<uint8_t>(KerbitHandle handle, uint32_t length)>;

    // Offers the devices `paths`, in this search order; device i has the handle handleOf(i).
    explicit FakeKerbitDevice(std::vector<std::string> paths = {"/dev/kerbit0"});
    ~FakeKerbitDevice();
    FakeKerbitDevice(const FakeKerbitDevice&) = delete;
    FakeKerbitDevice& operator=(const FakeKerbitDevice&) = delete;

    static KerbitHandle handleOf(size_t device);
    // Device `device` is handed out under `handle` instead, e.g. 0 as a back-end should never.
    void overrideHandle(size_t device, KerbitHandle handle);

    // Every later search fails with `status` (17 writes 0 into the handle, as a real back-end).
    void failSearch(int status);

    // Script for the next reads, consumed in order: an answer of these bytes (at most the length
    // asked for is delivered), or a failed read.
    void scriptRead(std::vector<uint8_t> bytes);
    void scriptReadFailure();
    // Answers reads once the script is used up.
    void answerReads(Answer answer);
    // The n-th write from now (1 = the next) reports failure; it is still recorded.
    void failWrite(size_t n);

    const std::vector<Event>& events() const { return events_; }
    std::vector<std::vector<uint8_t>> writes() const;
    std::vector<uint32_t> reads() const;
    std::vector<KerbitHandle> closes() const;
    size_t searchCount() const { return searchCount_; }
    void clearEvents() { events_.clear(); }

  private:
    struct ScriptedRead {
        bool fails;
        std::vector<uint8_t> bytes;
    };

    static int findFreeDevice(KerbitHandle* handle, char** path);
    static int writePacket(KerbitHandle handle, const uint8_t* bytes, uint32_t length);
    static int64_t readBytes(KerbitHandle handle, uint8_t* bytes, uint32_t length);
    static void closeDevice(KerbitHandle handle);

    static const KerbitBackend backend_;
    static FakeKerbitDevice* active_;

    std::vector<std::string> paths_;
    std::vector<KerbitHandle> handles_;
    const KerbitBackend* previous_;
    int searchFailure_ = KERBIT_OK;
    size_t searchCount_ = 0;
    std::deque<ScriptedRead> script_;
    Answer answer_;
    size_t writesUntilFailure_ = 0; // 0: no write fails
    uint8_t nextCountingByte_ = 0;
    std::vector<Event> events_;
};

// While alive, the library's first `allowed` allocations succeed and every later one fails.
class ScopedAllocationFailure {
  public:
    explicit ScopedAllocationFailure(size_t allowed = 0);
    ~ScopedAllocationFailure();
    ScopedAllocationFailure(const ScopedAllocationFailure&) = delete;
    ScopedAllocationFailure& operator=(const ScopedAllocationFailure&) = delete;

    size_t refused() const { return refused_; }
    // The size of the last allocation asked for, refused or not.
    size_t lastRequest() const { return lastRequest_; }

  private:
    static void* allocate(size_t size);
    static ScopedAllocationFailure* active_;

    size_t allowed_;
    size_t refused_ = 0;
    size_t lastRequest_ = 0;
    KerbitAllocator previous_;
};

#endif // FAKE_KERBIT_DEVICE_H
