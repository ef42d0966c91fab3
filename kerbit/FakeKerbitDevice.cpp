/*
 * Stands in for real hardware in tests by installing a table of static functions as the library's
 * back-end. Since those functions receive no object, they reach the live fake through a static
 * pointer, which is set before installation and cleared after the old back-end returns. Library
 * calls then land here: a search hands out a path and handle, while writes, reads and closes are
 * logged in one shared event list that the query methods filter by kind. A second class uses the
 * same install and restore pattern to make allocations fail.
 */
#include "FakeKerbitDevice.h"

#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>

namespace {

// Handles are small integers on Linux and opaque pointers on Windows.
template <typename Handle> Handle handleFromNumber(intptr_t number) {
    // Must be resolved at compile time: for an integer handle the reinterpret_cast would not
    // compile, and for a pointer handle the static_cast would not.
    if constexpr (std::is_pointer_v<Handle>) {
        return reinterpret_cast<Handle>(number);
    } else {
        return static_cast<Handle>(number);
    }
}

// Clear of 0 (never a handle) and of the standard streams, so no test mistakes one for another.
constexpr intptr_t firstHandleNumber = 3;

using Event = FakeKerbitDevice::Event;

// One field of every recorded event of one kind, in order.
template <typename Field>
std::vector<Field> fieldOfEach(const std::vector<Event>& events, Event::Kind kind,
                               Field Event::*field) {
    std::vector<Field> values;
    for (const Event& event : events) {
        if (event.kind == kind) {
            values.push_back(event.*field);
        }
    }
    return values;
}

} // namespace

const KerbitBackend FakeKerbitDevice::backend_ = {
    &FakeKerbitDevice::findFreeDevice, &FakeKerbitDevice::writePacket, &FakeKerbitDevice::readBytes,
    &FakeKerbitDevice::closeDevice};
FakeKerbitDevice* FakeKerbitDevice::active_ = nullptr;

FakeKerbitDevice::FakeKerbitDevice(std::vector<std::string> paths)
    : paths_(std::move(paths)), previous_(nullptr) {
    for (size_t device = 0; device < paths_.size(); ++device) {
        handles_.push_back(handleOf(device));
    }
    assert(!active_ && "only one FakeKerbitDevice at a time");
    active_ = this;
    previous_ = kerbitInstallBackend(&backend_);
}

FakeKerbitDevice::~FakeKerbitDevice() {
    // Contexts a test left open would hold this fake's handles into the next test.
    while (KerbitContextFirst) {
        // Dropping the count to 1 makes a single kerbitClose release the context, however often it
        // was opened.
        KerbitContextFirst->openCount = 1;
        if (kerbitClose(KerbitContextFirst->handle) != KERBIT_OK) {
            // A context stored under handle 0 is never found, so its close fails and leaves it
            // first in the list; without this exit the loop would never end.
            break;
        }
    }
    // Must follow the loop, because those closes still call closeDevice through the installed
    // table and active_.
    kerbitInstallBackend(previous_);
    active_ = nullptr;
}

KerbitHandle FakeKerbitDevice::handleOf(size_t device) {
    return handleFromNumber<KerbitHandle>(firstHandleNumber + static_cast<intptr_t>(device));
}

void FakeKerbitDevice::overrideHandle(size_t device, KerbitHandle handle) {
    // Affects later searches only; handleOf still returns the regular number. A device index
    // outside the path list throws std::out_of_range.
    handles_.at(device) = handle;
}

void FakeKerbitDevice::failSearch(int status) {
    // Stays in force until KERBIT_OK is passed, which lets searches succeed again.
    searchFailure_ = status;
}

void FakeKerbitDevice::scriptRead(std::vector<uint8_t> bytes) {
    script_.push_back({false, std::move(bytes)});
}

void FakeKerbitDevice::scriptReadFailure() {
    script_.push_back({true, {}});
}

void FakeKerbitDevice::answerReads(Answer answer) {
    answer_ = std::move(answer);
}

void FakeKerbitDevice::failWrite(size_t n) {
    writesUntilFailure_ = n;
}

std::vector<std::vector<uint8_t>> FakeKerbitDevice::writes() const {
    return fieldOfEach(events_, Event::Kind::Write, &Event::bytes);
}

std::vector<uint32_t> FakeKerbitDevice::reads() const {
    return fieldOfEach(events_, Event::Kind::Read, &Event::length);
}

std::vector<KerbitHandle> FakeKerbitDevice::closes() const {
    return fieldOfEach(events_, Event::Kind::Close, &Event::handle);
}

int FakeKerbitDevice::findFreeDevice(KerbitHandle* handle, char** path) {
    FakeKerbitDevice& self = *active_;
    ++self.searchCount_;
    if (self.searchFailure_ != KERBIT_OK) {
        if (self.searchFailure_ == KERBIT_OPEN_FAILED) {
            *handle = 0;
        }
        return self.searchFailure_;
    }
    for (size_t device = 0; device < self.paths_.size(); ++device) {
        const std::string& candidate = self.paths_[device];
        // A device counts as taken while the library has a context with its path, so closing that
        // context frees it. With paths a and b, two names get handles 3 and 4; once the first is
        // closed, a new name gets 3 again.
        if (FindKerbitContext(0, nullptr, candidate.c_str())) {
            continue;
        }
        // The library takes ownership and releases the path with std::free, so the copy must come
        // from malloc.
        char* copy = strdup(candidate.c_str());
        if (!copy) {
            return KERBIT_NO_MEMORY;
        }
        *handle = self.handles_[device];
        *path = copy;
        return KERBIT_OK;
    }
    *handle = 0;
    return KERBIT_OPEN_FAILED;
}

int FakeKerbitDevice::writePacket(KerbitHandle handle, const uint8_t* bytes, uint32_t length) {
    FakeKerbitDevice& self = *active_;
    // The packet is copied because the library reuses its buffer for the next one.
    self.events_.push_back({Event::Kind::Write, handle, {bytes, bytes + length}, 0});
    // Zero means disarmed, and testing it first keeps the counter from wrapping. After
    // failWrite(3) it goes 3, 2, 1, 0: the third write fails and later ones succeed.
    if (self.writesUntilFailure_ > 0 && --self.writesUntilFailure_ == 0) {
        return -1;
    }
    return 0;
}

int64_t FakeKerbitDevice::readBytes(KerbitHandle handle, uint8_t* bytes, uint32_t length) {
    FakeKerbitDevice& self = *active_;
    self.events_.push_back({Event::Kind::Read, handle, {}, length});
    std::vector<uint8_t> answer;
    if (!self.script_.empty()) {
        ScriptedRead next = std::move(self.script_.front());
        self.script_.pop_front();
        if (next.fails) {
            return -1;
        }
        answer = std::move(next.bytes);
    } else if (self.answer_) {
        answer = self.answer_(handle, length);
    } else {
        answer.resize(length);
        for (uint8_t& byte : answer) {
            byte = self.nextCountingByte_++;
        }
    }
    // Surplus bytes are dropped, not kept for the next read. A shorter answer returns its own
    // size, which kerbitGetOutput reports as KERBIT_IO_FAILED.
    const size_t delivered = answer.size() < length ? answer.size() : length;
    if (delivered > 0) {
        std::memcpy(bytes, answer.data(), delivered);
    }
    return static_cast<int64_t>(delivered);
}

void FakeKerbitDevice::closeDevice(KerbitHandle handle) {
    active_->events_.push_back({Event::Kind::Close, handle, {}, 0});
}

ScopedAllocationFailure* ScopedAllocationFailure::active_ = nullptr;

ScopedAllocationFailure::ScopedAllocationFailure(size_t allowed)
    : allowed_(allowed), previous_(nullptr) {
    assert(!active_ && "only one ScopedAllocationFailure at a time");
    active_ = this;
    previous_ = kerbitInstallAllocator(&ScopedAllocationFailure::allocate);
}

ScopedAllocationFailure::~ScopedAllocationFailure() {
    kerbitInstallAllocator(previous_);
    active_ = nullptr;
}

void* ScopedAllocationFailure::allocate(size_t size) {
    ScopedAllocationFailure& self = *active_;
    self.lastRequest_ = size;
    // With 1 allowed, kerbitOpen of a new name gets its context but is refused all three text
    // copies, so refused() is 3.
    if (self.allowed_ == 0) {
        ++self.refused_;
        return nullptr;
    }
    --self.allowed_;
    // Uses malloc because the library releases these blocks with std::free.
    return std::malloc(size);
}
