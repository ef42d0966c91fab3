// Fuzz entry on the device library: the input is a program of library calls (open, close, the
// setters and getters, kerbitGetOutput) and, interleaved, the answers of a fake device: each
// write may fail, each read may come back in full, short, too long or failing. A model of what
// the library stores checks every status, the packet stream, the result bytes and that a
// failed exchange leaves the caller's buffer and count alone. Allocation failures are injected.
#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "Kerbit.h"
#include "KerbitBackend.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

// Drives the library with calls chosen by the input bytes and compares each outcome with a model
// kept beside it. A call function draws its arguments, calls the library, derives the expected
// status from the contexts map and then brings the map up to date. The fake device draws its
// answers from the same input while the library is running, so the order of draws is part of what
// an input means. For an output exchange the device records its steps, which must be a prefix of
// the list the model predicts. Contexts, board and allocation counter are globals, so an input has
// to end with everything closed again.
constexpr int deviceCount = 2;
// Device 0 gets handle 7 and device 1 handle 8, which keeps both apart from the 0 handed out when
// no device is free.
constexpr KerbitHandle firstHandle = 7;
const char* const devicePaths[deviceCount] = {"/dev/kerbit0", "/dev/kerbit1"};

// What the fake device did, in order, for one exchange.
struct DeviceStep {
    // Tells which of the next two fields counts. The brace initialisers below rely on the order of
    // the fields.
    bool isWrite;
    std::vector<uint8_t> packet; // write: the packet sent
    uint32_t asked = 0;          // read: the bytes asked for
    bool failed = false;         // the write failed, or the read gave another count
};

// The input pointer is set anew for each fuzz input, steps and answers are cleared before each
// output exchange, and the open flags last until the device is closed.
struct FakeBoard {
    FuzzInput* input = nullptr;
    std::vector<DeviceStep> steps;
    std::vector<uint8_t> answered; // the bytes of every read that came back in full
    bool open[deviceCount] = {};
};

FakeBoard board;

// Hands out the lowest free device together with a heap copy of its path, which the caller then
// owns. The flag is set only once the copy exists, so a failed copy leaves the device free and
// both results unwritten.
int findFreeDevice(KerbitHandle* handle, char** path) {
    for (int device = 0; device < deviceCount; ++device) {
        if (board.open[device])
            continue;
        char* copy = strdup(devicePaths[device]);
        if (!copy)
            return KERBIT_NO_MEMORY;
        board.open[device] = true;
        *handle = firstHandle + device;
        *path = copy;
        return KERBIT_OK;
    }
    *handle = 0;
    return KERBIT_OPEN_FAILED;
}

// One input byte decides: 1 fails the write, any other value lets it pass. The packet is recorded
// in both cases, so a failed write still shows up as the last step.
int writePacket(KerbitHandle, const uint8_t* bytes, uint32_t length) {
    const bool fails = board.input->byte() == 1;
    board.steps.push_back({true, std::vector<uint8_t>(bytes, bytes + length), 0, fails});
    return fails ? -1 : 0;
}

int64_t readBytes(KerbitHandle, uint8_t* bytes, uint32_t length) {
    FuzzInput& input = *board.input;
    DeviceStep step{false, {}, length, true};
    int64_t result = length;
    switch (input.byte()) {
    case 1: // the read fails
        result = -1;
        break;
    case 2: // a short answer
        // A read of zero bytes cannot be short: the result 0 equals the length and counts as a
        // full answer.
        result = length == 0 ? 0 : input.below(length);
        break;
    case 3: // more than was asked for is claimed
        // Claims 1 to 256 bytes too many, computed in 64 bits so that the sum cannot wrap.
        result = int64_t{length} + 1 + input.byte();
        break;
    default:
        break;
    }
    // Only the bytes asked for are ever stored, whatever count the read reports.
    const size_t stored = result < 0 ? 0 : static_cast<size_t>(std::min<int64_t>(result, length));
    const std::span<const uint8_t> answer = input.take(stored);
    // The input may supply fewer bytes than are due; zeroing first gives the remainder a defined
    // value.
    std::memset(bytes, 0, stored);
    if (!answer.empty())
        std::memcpy(bytes, answer.data(), answer.size());
    // Any other count is a failure, too many bytes included: 20 claimed for 16 asked fails
    // although 16 bytes were stored.
    step.failed = result != int64_t{length};
    if (!step.failed)
        board.answered.insert(board.answered.end(), bytes, bytes + length);
    board.steps.push_back(step);
    return result;
}

void closeDevice(KerbitHandle handle) {
    const int device = handle - firstHandle;
    // Catches a second close of the same device and a handle that was not given out.
    FUZZ_CHECK(device >= 0 && device < deviceCount && board.open[device]);
    board.open[device] = false;
}

const KerbitBackend fakeBackend = {findFreeDevice, writePacket, readBytes, closeDevice};

// Allocation n from now fails (0: none does).
size_t allocationsUntilFailure = 0;
// Lets the checks accept KERBIT_NO_MEMORY only in a call during which an allocation was really
// refused.
bool allocationRefused = false;

void* fuzzAllocate(size_t size) {
    FUZZ_CHECK(size > 0);
    // Set to 3, the counter lets two allocations pass, refuses the third and then rests at 0. The
    // first test keeps a resting counter from being decremented, which would wrap it.
    if (allocationsUntilFailure > 0 && --allocationsUntilFailure == 0) {
        allocationRefused = true;
        return nullptr;
    }
    return std::malloc(size);
}

// The library's stored settings as the calls made so far define them.
struct BlockModel {
    // An unset array differs from an empty one: reading an unset array must give its error status,
    // reading an empty one succeeds with a count of 0.
    std::optional<std::vector<uint8_t>> rows, columns, inputs;
    bool bicm = false;
};

struct ContextModel {
    std::string name;
    // Opening a name again yields the same handle and raises this count; the entry goes when as
    // many closes have followed.
    int openCount = 0;
    BlockModel blocks[2];
};

std::map<KerbitHandle, ContextModel> contexts;

KerbitHandle chooseHandle(FuzzInput& input) {
    const uint8_t choice = input.byte();
    switch (choice % 4) {
    case 0:
        return firstHandle;
    case 1:
        return firstHandle + 1;
    case 2:
        return 0;
    default:
        // Values with remainder 3 come here, and not all are bad: 7 is the first device's handle,
        // 11 belongs to none. Callers therefore ask the model whether a handle is open.
        return choice;
    }
}

// Bytes 0x00 to 0x6f give block 0x00, 0x70 to 0xdf give 0x80, and the 32 values from 0xe0 up are
// passed on as invalid blocks.
uint8_t chooseBlock(FuzzInput& input) {
    const uint8_t choice = input.byte();
    if (choice < 0x70)
        return 0x00;
    return choice < 0xe0 ? 0x80 : choice;
}

bool validBlock(uint8_t block) {
    return block == 0x00 || block == 0x80;
}

// The status every call that takes a handle and a block starts with; 0 when both are good.
int selectStatus(KerbitHandle handle, uint8_t block) {
    // The handle is judged before the block, so a call with both wrong must report the handle.
    if (!contexts.count(handle))
        return KERBIT_INVALID_HANDLE;
    return validBlock(block) ? KERBIT_OK : KERBIT_INVALID_BLOCK;
}

// Call this only after selectStatus returned KERBIT_OK: an unknown handle makes at() throw, and
// any block other than 0x00 would pass for the second one.
BlockModel& blockOf(KerbitHandle handle, uint8_t block) {
    return contexts.at(handle).blocks[block == 0x00 ? 0 : 1];
}

void callOpen(FuzzInput& input) {
    // Three names compete for two devices, so opening a third name while two are open runs into
    // the no-device case.
    const std::string name = "Kerbit" + std::to_string(input.byte() % 3);
    // The -1 shows whether the library wrote the handle: it must survive a lack of memory, while a
    // failed open must set 0.
    KerbitHandle handle = -1;
    const int status = kerbitOpen(&handle, name.c_str());
    // The map still shows the state before the call, so a name found here was already open and
    // must return its old handle, even with an allocation failure armed.
    auto known = std::find_if(contexts.begin(), contexts.end(),
                              [&](const auto& entry) { return entry.second.name == name; });
    if (known != contexts.end()) {
        FUZZ_CHECK(status == KERBIT_OK && handle == known->first);
        ++known->second.openCount;
        return;
    }
    if (status == KERBIT_OPEN_FAILED) {
        FUZZ_CHECK(contexts.size() == deviceCount && handle == 0);
        return;
    }
    if (status == KERBIT_NO_MEMORY) {
        FUZZ_CHECK(allocationRefused && handle == -1);
        return;
    }
    FUZZ_CHECK(status == KERBIT_OK && handle != 0 && !contexts.count(handle));
    contexts[handle] = ContextModel{name, 1, {}};
    const KerbitDeviceInformation* info = kerbitGetDeviceInformation(handle);
    FUZZ_CHECK(info != nullptr && info->handle == handle &&
               std::strcmp(info->name, name.c_str()) == 0);
}

void callClose(FuzzInput& input) {
    const KerbitHandle handle = chooseHandle(input);
    const int status = kerbitClose(handle);
    auto known = contexts.find(handle);
    if (known == contexts.end()) {
        FUZZ_CHECK(status == KERBIT_INVALID_HANDLE);
        return;
    }
    FUZZ_CHECK(status == KERBIT_OK);
    if (--known->second.openCount == 0)
        contexts.erase(known);
    // After the first of two closes the information must still be there; after the last one it
    // must be gone.
    FUZZ_CHECK((kerbitGetDeviceInformation(handle) != nullptr) == (contexts.count(handle) == 1));
}

using Setter = int (*)(KerbitHandle, uint8_t, const uint8_t*, uint32_t);
using Getter = int (*)(KerbitHandle, uint8_t, uint8_t*, uint32_t, uint32_t*);

// Bundles what differs between rows, columns and inputs. The pointer to member picks the matching
// array of a BlockModel, so one setter check and one getter check serve all three.
struct ArrayCalls {
    Setter set;
    Getter get;
    std::optional<std::vector<uint8_t>> BlockModel::*stored;
    int absentStatus;
};

// The dispatcher picks entries by index, so their order has to stay rows, columns, inputs.
const ArrayCalls arrayCalls[] = {
    {kerbitSetRow, kerbitGetRow, &BlockModel::rows, KERBIT_INVALID_ROW},
    {kerbitSetColumn, kerbitGetColumn, &BlockModel::columns, KERBIT_INVALID_COLUMN},
    {kerbitSetInput, kerbitGetInput, &BlockModel::inputs, KERBIT_INVALID_INPUT},
};

void callSetter(FuzzInput& input, const ArrayCalls& calls, uint32_t maximumLength) {
    const KerbitHandle handle = chooseHandle(input);
    const uint8_t block = chooseBlock(input);
    const uint32_t length = input.below(maximumLength + 1);
    std::vector<uint8_t> bytes(length);
    const std::span<const uint8_t> given = input.take(length);
    std::copy(given.begin(), given.end(), bytes.begin());
    // An empty array may come as a null pointer, as from a caller with nothing to give.
    std::vector<uint8_t> storage(bytes);
    // The extra byte keeps data() from being null for an empty array, so a null source arises only
    // from the choice below. That choice draws its byte only when the length is 0.
    storage.push_back(0);
    const uint8_t* source = length == 0 && input.byte() % 2 ? nullptr : storage.data();
    const int status = calls.set(handle, block, source, length);
    const int expected = selectStatus(handle, block);
    if (expected != KERBIT_OK) {
        FUZZ_CHECK(status == expected);
        return;
    }
    auto& stored = blockOf(handle, block).*calls.stored;
    if (status == KERBIT_NO_MEMORY) {
        FUZZ_CHECK(allocationRefused);
        // A setter that runs out of memory is expected to lose the previous array as well, so a
        // later read must report it as absent.
        stored.reset();
        return;
    }
    FUZZ_CHECK(status == KERBIT_OK);
    stored = bytes;
}

void callGetter(FuzzInput& input, const ArrayCalls& calls) {
    const KerbitHandle handle = chooseHandle(input);
    const uint8_t block = chooseBlock(input);
    const uint32_t bufferLength = input.below(1200);
    // The spare last byte lies beyond the length told to the library and reveals a write past the
    // end.
    std::vector<uint8_t> buffer(bufferLength + 1, 0xa5);
    uint32_t copied = 0xdeadbeef;
    const int status = calls.get(handle, block, buffer.data(), bufferLength, &copied);
    int expected = selectStatus(handle, block);
    const std::optional<std::vector<uint8_t>>* stored = nullptr;
    if (expected == KERBIT_OK) {
        stored = &(blockOf(handle, block).*calls.stored);
        if (!*stored)
            expected = calls.absentStatus;
    }
    // Unlike the setters, a getter has no excuse for KERBIT_NO_MEMORY, even with a failure armed.
    FUZZ_CHECK(status == expected);
    if (status != KERBIT_OK) {
        FUZZ_CHECK(copied == 0xdeadbeef);
        FUZZ_CHECK(std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == 0xa5; }));
        return;
    }
    const std::vector<uint8_t>& bytes = **stored;
    // With 40 bytes stored and a buffer of 10, the copy is cut to 10 and byte 10 must keep its
    // fill value.
    FUZZ_CHECK(copied == std::min<size_t>(bufferLength, bytes.size()));
    FUZZ_CHECK(std::equal(bytes.begin(), bytes.begin() + copied, buffer.begin()));
    FUZZ_CHECK(buffer[copied] == 0xa5);
}

void callSetBicm(FuzzInput& input) {
    const KerbitHandle handle = chooseHandle(input);
    const uint8_t block = chooseBlock(input);
    const uint8_t state = input.byte();
    const int status = kerbitSetBicmState(handle, block, state);
    FUZZ_CHECK(status == selectStatus(handle, block));
    if (status == KERBIT_OK)
        blockOf(handle, block).bicm = state != 0;
}

std::vector<uint8_t> packet(uint8_t kind, const std::vector<uint8_t>& bytes, size_t from,
                            size_t count) {
    // Every byte starts as the kind and all but the first are overwritten; a count of 0 leaves a
    // packet of the kind alone. The range from + count must lie within bytes.
    std::vector<uint8_t> out(count + 1, kind);
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(from), count, out.begin() + 1);
    return out;
}

// The whole exchange the block's settings make: every packet and every read, in order.
std::vector<DeviceStep> expectedExchange(uint8_t block, const BlockModel& data) {
    const std::vector<uint8_t>& rows = *data.rows;
    const std::vector<uint8_t>& columns = *data.columns;
    const std::vector<uint8_t>& inputs = *data.inputs;
    // Surplus rows or columns are ignored: 40 rows and 20 columns make 20 cells, sent in groups of
    // 16 and 4.
    const size_t cells = std::min(rows.size(), columns.size());
    const size_t vectors = inputs.size();
    std::vector<DeviceStep> steps;
    steps.push_back({true, {static_cast<uint8_t>(block == 0x00 ? 0x30 : 0x40)}});
    steps.push_back({true, {static_cast<uint8_t>(data.bicm ? 0x50 : 0x60)}});
    size_t c = 0;
    // Both loops test at the end, so even without cells or inputs one round of packets and a read
    // of 0 bytes is expected.
    do {
        const size_t n = std::min<size_t>(16, cells - c);
        steps.push_back({true, packet(0x00, rows, c, n)});
        steps.push_back({true, packet(0x10, columns, c, n)});
        size_t v = 0;
        do {
            const size_t k = std::min<size_t>(32, vectors - v);
            steps.push_back({true, packet(0x20, inputs, v, k)});
            // One byte is due per cell and input: 20 cells with 40 inputs are read as 512, 128,
            // 128 and 32 bytes, 800 in all.
            steps.push_back({false, {}, static_cast<uint32_t>(n * k)});
            v += k;
        } while (v < vectors);
        c += n;
    } while (c < cells);
    return steps;
}

void callGetOutput(FuzzInput& input) {
    const KerbitHandle handle = chooseHandle(input);
    const uint8_t block = chooseBlock(input);
    const uint32_t bufferLength = input.below(2048);
    std::vector<uint8_t> buffer(bufferLength + 1, 0x5a);
    uint32_t count = 0xdeadbeef;
    // Drops the record of earlier exchanges, so that the steps compared below belong to this call
    // alone.
    board.steps.clear();
    board.answered.clear();
    const int status = kerbitGetOutput(handle, block, buffer.data(), bufferLength, &count);

    const auto untouched = [&] {
        return count == 0xdeadbeef &&
               std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == 0x5a; });
    };
    int expected = selectStatus(handle, block);
    if (expected == KERBIT_OK) {
        const BlockModel& data = blockOf(handle, block);
        // With several arrays missing, the row is reported first, then the column, then the input.
        expected = !data.rows      ? KERBIT_INVALID_ROW
                   : !data.columns ? KERBIT_INVALID_COLUMN
                   : !data.inputs  ? KERBIT_INVALID_INPUT
                                   : KERBIT_OK;
    }
    if (expected != KERBIT_OK || status == KERBIT_NO_MEMORY) {
        FUZZ_CHECK(status == expected ||
                   (status == KERBIT_NO_MEMORY && expected == KERBIT_OK && allocationRefused));
        // Nothing reached the device and nothing reached the caller.
        FUZZ_CHECK(board.steps.empty() && untouched());
        return;
    }

    const BlockModel& data = blockOf(handle, block);
    const std::vector<DeviceStep> wanted = expectedExchange(block, data);
    // An exchange that failed may stop early, but it must have begun and may not go past the
    // predicted steps.
    FUZZ_CHECK(!board.steps.empty() && board.steps.size() <= wanted.size());
    for (size_t s = 0; s < board.steps.size(); ++s) {
        const DeviceStep& made = board.steps[s];
        FUZZ_CHECK(made.isWrite == wanted[s].isWrite);
        FUZZ_CHECK(made.isWrite ? made.packet == wanted[s].packet : made.asked == wanted[s].asked);
        // The library goes on only after a step that succeeded.
        if (s + 1 < board.steps.size())
            FUZZ_CHECK(!made.failed);
    }
    if (board.steps.back().failed) {
        FUZZ_CHECK(status == KERBIT_IO_FAILED && untouched());
        return;
    }
    FUZZ_CHECK(status == KERBIT_OK && board.steps.size() == wanted.size());
    const size_t total = std::min(data.rows->size(), data.columns->size()) * data.inputs->size();
    FUZZ_CHECK(board.answered.size() == total);
    // A small buffer cuts only what is copied; the exchange itself must still have run to its end.
    // The result is the bytes of the reads joined in the order they came.
    FUZZ_CHECK(count == std::min<size_t>(bufferLength, total));
    FUZZ_CHECK(std::equal(board.answered.begin(), board.answered.begin() + count, buffer.begin()));
    FUZZ_CHECK(
        std::all_of(buffer.begin() + count, buffer.end(), [](uint8_t b) { return b == 0x5a; }));
}

void armAllocationFailure(FuzzInput& input) {
    // Picks the first to fourth allocation from now. The counter outlives the call, so the refusal
    // may strike several calls later.
    allocationsUntilFailure = 1 + input.byte() % 4;
}

// Closes everything still open, so that each input starts from no context and leaks nothing.
void closeAll() {
    // Disarms a failure still pending, so that none can strike during the closing calls.
    allocationsUntilFailure = 0;
    for (auto& [handle, context] : contexts)
        for (; context.openCount > 0; --context.openCount)
            FUZZ_CHECK(kerbitClose(handle) == KERBIT_OK);
    contexts.clear();
    FUZZ_CHECK(KerbitContextFirst == nullptr && KerbitContextLast == nullptr);
    FUZZ_CHECK(!board.open[0] && !board.open[1]);
}

} // namespace

// Runs once before the first input; the fake backend and allocator then stay installed for all
// inputs.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kerbitInstallBackend(&fakeBackend);
    kerbitInstallAllocator(fuzzAllocate);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    // The fake device reads through this pointer, so it must be set before the first library call.
    // It points to a local and is stale once this function returns.
    board.input = &input;
    allocationsUntilFailure = 0;
    allocationRefused = false;
    constexpr int maximumCalls = 64;
    for (int call = 0; call < maximumCalls && !input.empty(); ++call) {
        // A refusal counts for the call during which it happened.
        allocationRefused = false;
        // Of twelve values two open a device and three, 9 to 11, ask for output, the call that
        // needs the most state in place.
        switch (input.byte() % 12) {
        case 0:
        case 1:
            callOpen(input);
            break;
        case 2:
            callClose(input);
            break;
        case 3:
            // Up to 40 rows or columns fill more than two groups of 16, and up to 1100 inputs span
            // as many as 35 packets of 32, so partial last groups occur as well.
            callSetter(input, arrayCalls[0], 40);
            break;
        case 4:
            callSetter(input, arrayCalls[1], 40);
            break;
        case 5:
            callSetter(input, arrayCalls[2], 1100);
            break;
        case 6:
            callSetBicm(input);
            break;
        case 7:
            callGetter(input, arrayCalls[input.byte() % 3]);
            break;
        case 8:
            armAllocationFailure(input);
            break;
        default:
            callGetOutput(input);
            break;
        }
    }
    closeAll();
    return 0;
}
