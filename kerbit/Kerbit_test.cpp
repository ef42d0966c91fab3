// Contexts, stored settings and statuses of the common part, against the scripted fake device.
#include "Kerbit.h"

#include "FakeKerbitDevice.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Drives the common part's public calls with a fake device list under them, and looks into the
// global context list to see what a call changed. KerbitContexts opens names and insists that the
// list is empty after a test; KerbitArrays adds an open handle and runs the same tests for rows,
// columns and inputs. A table of callables does the same for the handle and block checks. Many
// outputs start with sentinel values, so that a call that fails can be shown to have left them
// alone.
const std::vector<std::string> threeDevices = {"/dev/kerbit0", "/dev/kerbit1", "/dev/kerbit2"};

// The context list is global, so a context left open would turn up in the next test; each test
// must close what it opens, as often as it opened it.
class KerbitContexts : public ::testing::Test {
  protected:
    void TearDown() override {
        EXPECT_EQ(KerbitContextFirst, nullptr) << "a test left a context open";
        EXPECT_EQ(KerbitContextLast, nullptr);
    }

    // Adds only a non-fatal check to kerbitOpen, so a failed open still returns, with handle 0
    // unless the call wrote another.
    KerbitHandle open(const char* name) {
        KerbitHandle handle = 0;
        EXPECT_EQ(kerbitOpen(&handle, name), KERBIT_OK) << name;
        return handle;
    }

    FakeKerbitDevice fake{threeDevices};
};

// The list from first to last, checked against its back links on the way.
std::vector<KerbitContext*> contextList() {
    // Walks the next links and compares each prev with the context just left; at the end
    // KerbitContextLast must be the last one visited, or null for an empty list.
    std::vector<KerbitContext*> list;
    KerbitContext* previous = nullptr;
    for (KerbitContext* context = KerbitContextFirst; context; context = context->next) {
        EXPECT_EQ(context->prev, previous);
        list.push_back(context);
        previous = context;
    }
    EXPECT_EQ(KerbitContextLast, previous);
    return list;
}

// Kerbit5 gets device 0 and Kerbit0 device 1: the name is only a label for the context, and the
// order of opens decides the device.
TEST_F(KerbitContexts, OpenBindsTheFirstFreeDeviceAndRecordsIt) {
    KerbitHandle handle = open("Kerbit5");
    EXPECT_EQ(handle, FakeKerbitDevice::handleOf(0));

    KerbitContext* context = KerbitContextFirst;
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(KerbitContextLast, context);
    EXPECT_EQ(context->prev, nullptr);
    EXPECT_EQ(context->next, nullptr);
    EXPECT_EQ(context->openCount, 1);
    EXPECT_EQ(context->handle, handle);
    EXPECT_STREQ(context->name, "Kerbit5");
    EXPECT_STREQ(context->path, "/dev/kerbit0");
    // Null marks an array that was never set, which is a state of its own, apart from a length of
    // 0.
    for (const KerbitBlockData& data : context->blocks) {
        EXPECT_EQ(data.rows, nullptr);
        EXPECT_EQ(data.columns, nullptr);
        EXPECT_EQ(data.inputs, nullptr);
        EXPECT_EQ(data.bicmState, 0);
    }

    KerbitDeviceInformation* info = kerbitGetDeviceInformation(handle);
    // The record handed out is a member of the context itself, not a copy, so writes by the caller
    // land in it.
    ASSERT_EQ(info, &context->info);
    EXPECT_STREQ(info->name, "Kerbit5");
    EXPECT_STREQ(info->path, "/dev/kerbit0");
    EXPECT_EQ(info->handle, handle);
    // Two copies each, so a caller scribbling on the record cannot disturb look-ups.
    EXPECT_NE(info->name, context->name);
    EXPECT_NE(info->path, context->path);

    // A new name takes the next free device whatever the name says.
    KerbitHandle second = open("Kerbit0");
    EXPECT_EQ(second, FakeKerbitDevice::handleOf(1));
    EXPECT_STREQ(kerbitGetDeviceInformation(second)->path, "/dev/kerbit1");
    EXPECT_EQ(contextList(), (std::vector<KerbitContext*>{context, KerbitContextLast}));

    EXPECT_EQ(kerbitClose(second), KERBIT_OK);
    EXPECT_EQ(kerbitClose(handle), KERBIT_OK);
    EXPECT_TRUE(fake.writes().empty()) << "opening and closing sends nothing";
}

// Opens and closes are paired: two opens raise openCount to 2, the first close leaves device and
// stored row as they are, the second closes the device, and a third finds no context.
TEST_F(KerbitContexts, ReopeningANameCountsOpensOnTheSameContext) {
    KerbitHandle first = open("Kerbit0");
    KerbitHandle again = open("Kerbit0");
    EXPECT_EQ(again, first);
    EXPECT_EQ(fake.searchCount(), 1u) << "the device is not searched again";
    EXPECT_EQ(KerbitContextFirst->openCount, 2);
    EXPECT_EQ(contextList().size(), 1u);

    const uint8_t rows[] = {8};
    EXPECT_EQ(kerbitSetRow(first, 0x00, rows, 1), KERBIT_OK);
    EXPECT_EQ(kerbitClose(first), KERBIT_OK);
    EXPECT_TRUE(fake.closes().empty());
    // Still open, with its stored data.
    uint8_t buffer[4] = {};
    uint32_t copied = 0;
    EXPECT_EQ(kerbitGetRow(first, 0x00, buffer, sizeof buffer, &copied), KERBIT_OK);
    EXPECT_EQ(copied, 1u);
    EXPECT_EQ(buffer[0], 8);

    EXPECT_EQ(kerbitClose(first), KERBIT_OK);
    EXPECT_EQ(fake.closes(), std::vector<KerbitHandle>{first});
    EXPECT_EQ(kerbitClose(first), KERBIT_INVALID_HANDLE);
    EXPECT_EQ(fake.closes().size(), 1u);
}

TEST_F(KerbitContexts, LogicalNamesAreCaseSensitive) {
    KerbitHandle lower = open("kerbit0");
    KerbitHandle upper = open("Kerbit0");
    EXPECT_NE(lower, upper);
    EXPECT_EQ(contextList().size(), 2u);
    EXPECT_EQ(FindKerbitContext(0, "KERBIT0", nullptr), nullptr);
    EXPECT_EQ(kerbitClose(lower), KERBIT_OK);
    EXPECT_EQ(kerbitClose(upper), KERBIT_OK);
}

TEST_F(KerbitContexts, OpenWithoutANameFailsAndLeavesTheHandle) {
    // Preset to a non-zero handle, because the test has to tell a zeroed output from an untouched
    // one.
    KerbitHandle handle = FakeKerbitDevice::handleOf(7);
    EXPECT_EQ(kerbitOpen(&handle, nullptr), KERBIT_OPEN_FAILED);
    EXPECT_EQ(handle, FakeKerbitDevice::handleOf(7));
    EXPECT_EQ(fake.searchCount(), 0u);
}

// With devices 0 to 2 taken, the search fails and zeroes the handle, unlike the failures below
// that leave it. Closing the middle device makes it the first free one, so Kerbit3 gets device 1
// and not the number in its name.
TEST_F(KerbitContexts, NoFreeDeviceLeftGives17AndHandle0) {
    KerbitHandle handles[3];
    for (int i = 0; i < 3; ++i) {
        handles[i] = open(("Kerbit" + std::to_string(i)).c_str());
    }
    KerbitHandle fourth = FakeKerbitDevice::handleOf(7);
    EXPECT_EQ(kerbitOpen(&fourth, "Kerbit3"), KERBIT_OPEN_FAILED);
    EXPECT_EQ(fourth, KerbitHandle{});
    EXPECT_EQ(contextList().size(), 3u);

    // A closed device is free again and goes to the next name.
    EXPECT_EQ(kerbitClose(handles[1]), KERBIT_OK);
    KerbitHandle reused = open("Kerbit3");
    EXPECT_EQ(reused, FakeKerbitDevice::handleOf(1));
    EXPECT_STREQ(kerbitGetDeviceInformation(reused)->path, "/dev/kerbit1");
    for (KerbitHandle handle : {handles[0], handles[2], reused}) {
        EXPECT_EQ(kerbitClose(handle), KERBIT_OK);
    }
}

// A back-end that found a device but could not open it (Windows: CreateFile failed) says 17
// without writing the handle: the caller's handle stays as it was.
int refuseWithoutHandle(KerbitHandle*, char**) {
    return KERBIT_OPEN_FAILED;
}

TEST_F(KerbitContexts, OpenFailureWithoutHandleLeavesTheCallersHandle) {
    KerbitBackend refusing = kerbitPlatformBackend;
    refusing.findFreeDevice = refuseWithoutHandle;
    const KerbitBackend* previous = kerbitInstallBackend(&refusing);
    KerbitHandle handle = FakeKerbitDevice::handleOf(7);
    EXPECT_EQ(kerbitOpen(&handle, "Kerbit0"), KERBIT_OPEN_FAILED);
    // Put back before the checks, so that the fixture ends with the back-end it began with.
    kerbitInstallBackend(previous);
    EXPECT_EQ(handle, FakeKerbitDevice::handleOf(7));
    EXPECT_EQ(KerbitContextFirst, nullptr);
}

TEST_F(KerbitContexts, OtherSearchFailuresPassThroughAndLeaveTheHandle) {
    fake.failSearch(KERBIT_IO_FAILED);
    KerbitHandle handle = FakeKerbitDevice::handleOf(7);
    EXPECT_EQ(kerbitOpen(&handle, "Kerbit0"), KERBIT_IO_FAILED);
    EXPECT_EQ(handle, FakeKerbitDevice::handleOf(7));
    EXPECT_EQ(KerbitContextFirst, nullptr);
}

// The context, its name copy and the two copies in the record: failing any of them gives the
// device back and creates nothing.
TEST_F(KerbitContexts, OutOfMemoryAtOpenClosesTheDeviceAndCreatesNothing) {
    // An open needs four allocations, so allowing 0 to 3 makes each of them in turn the first one
    // refused. Each round must close the device the search had already opened, or it would stay
    // taken for the next round.
    for (size_t allowed = 0; allowed < 4; ++allowed) {
        SCOPED_TRACE("allocations allowed: " + std::to_string(allowed));
        fake.clearEvents();
        KerbitHandle handle = FakeKerbitDevice::handleOf(7);
        {
            ScopedAllocationFailure noMemory(allowed);
            EXPECT_EQ(kerbitOpen(&handle, "Kerbit0"), KERBIT_NO_MEMORY);
            // Shows that the status came from a refused allocation and not from some other path.
            EXPECT_GE(noMemory.refused(), 1u);
        }
        EXPECT_EQ(handle, FakeKerbitDevice::handleOf(7));
        EXPECT_EQ(KerbitContextFirst, nullptr);
        EXPECT_EQ(fake.closes(), std::vector<KerbitHandle>{FakeKerbitDevice::handleOf(0)});
    }
    {
        // Four are enough, so the loop above stopped at the right number; a new allocation in
        // kerbitOpen fails here and asks for a higher bound in both places.
        ScopedAllocationFailure enough(4);
        KerbitHandle handle = open("Kerbit0");
        EXPECT_EQ(handle, FakeKerbitDevice::handleOf(0));
        EXPECT_EQ(kerbitClose(handle), KERBIT_OK);
    }
}

// Every function that takes a handle, called so that only the handle can be wrong. Each
// writes a sentinel-guarded output, so a call that fails must leave it alone.
struct HandleCall {
    const char* name;
    // The common signature for all calls: an entry ignores what its function does not take, and
    // the buffer needs room for 8 bytes because the getters are told so.
    std::function<int(KerbitHandle, uint8_t block, uint8_t* buffer, uint32_t* out)> call;
};

const uint8_t someBytes[] = {1, 2, 3};

// The arrays passed are valid and long enough for their length, so a refusal can only come from
// the handle or the block. A new function that takes a handle belongs here to get both checks.
const HandleCall handleCalls[] = {
    {"kerbitClose", [](KerbitHandle h, uint8_t, uint8_t*, uint32_t*) { return kerbitClose(h); }},
    {"kerbitSetBicmState",
     [](KerbitHandle h, uint8_t b, uint8_t*, uint32_t*) { return kerbitSetBicmState(h, b, 1); }},
    {"kerbitSetRow", [](KerbitHandle h, uint8_t b, uint8_t*,
                        uint32_t*) { return kerbitSetRow(h, b, someBytes, 3); }},
    {"kerbitSetColumn", [](KerbitHandle h, uint8_t b, uint8_t*,
                           uint32_t*) { return kerbitSetColumn(h, b, someBytes, 3); }},
    {"kerbitSetInput", [](KerbitHandle h, uint8_t b, uint8_t*,
                          uint32_t*) { return kerbitSetInput(h, b, someBytes, 3); }},
    {"kerbitGetRow", [](KerbitHandle h, uint8_t b, uint8_t* buf,
                        uint32_t* out) { return kerbitGetRow(h, b, buf, 8, out); }},
    {"kerbitGetColumn", [](KerbitHandle h, uint8_t b, uint8_t* buf,
                           uint32_t* out) { return kerbitGetColumn(h, b, buf, 8, out); }},
    {"kerbitGetInput", [](KerbitHandle h, uint8_t b, uint8_t* buf,
                          uint32_t* out) { return kerbitGetInput(h, b, buf, 8, out); }},
    {"kerbitGetOutput", [](KerbitHandle h, uint8_t b, uint8_t* buf,
                           uint32_t* out) { return kerbitGetOutput(h, b, buf, 8, out); }},
};

// Expects `status` from the call, with its sentinel-guarded output left alone.
void expectRefused(const HandleCall& call, KerbitHandle handle, uint8_t block, int status) {
    SCOPED_TRACE(std::string(call.name) + " block " + std::to_string(block));
    // Eight bytes, the length the getters in handleCalls pass; a shorter buffer would be overrun
    // if a call wrongly succeeded.
    uint8_t buffer[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    uint32_t out = 0xDEADBEEF;
    EXPECT_EQ(call.call(handle, block, buffer, &out), status);
    EXPECT_EQ(out, 0xDEADBEEF);
    EXPECT_EQ(buffer[0], 0xEE);
}

// Sets all three arrays of both blocks, so that only the handle or the block can fail a call.
void setEverything(KerbitHandle handle) {
    // 0x00 and 0x80 are the two block numbers accepted; they select blocks[0] and blocks[1].
    for (uint8_t block : {uint8_t{0x00}, uint8_t{0x80}}) {
        // A failing ASSERT leaves only this helper, not the test that called it.
        ASSERT_EQ(kerbitSetRow(handle, block, someBytes, 1), KERBIT_OK);
        ASSERT_EQ(kerbitSetColumn(handle, block, someBytes, 1), KERBIT_OK);
        ASSERT_EQ(kerbitSetInput(handle, block, someBytes, 1), KERBIT_OK);
    }
}

// A good context with everything set is open meanwhile, so a call that ignored the handle would
// have something to find and change.
TEST_F(KerbitContexts, UnknownHandlesAndHandle0Give1AndTouchNothing) {
    KerbitHandle handle = open("Kerbit0");
    setEverything(handle);
    fake.clearEvents();
    // The fixture has three devices, 0 to 2, so number 5 is never handed out.
    const KerbitHandle unknown = FakeKerbitDevice::handleOf(5);
    for (const HandleCall& call : handleCalls) {
        for (KerbitHandle bad : {KerbitHandle(0), unknown}) {
            // A bad block too: the handle is checked first.
            for (uint8_t block : {uint8_t{0x00}, uint8_t{0x01}}) {
                expectRefused(call, bad, block, KERBIT_INVALID_HANDLE);
            }
        }
    }
    EXPECT_EQ(kerbitGetDeviceInformation(0), nullptr);
    EXPECT_EQ(kerbitGetDeviceInformation(unknown), nullptr);
    EXPECT_EQ(FindKerbitContext(0, nullptr, nullptr), nullptr);
    EXPECT_TRUE(fake.events().empty());
    // The refused kerbitClose calls must not have counted against the open context.
    EXPECT_EQ(KerbitContextFirst->openCount, 1);
    EXPECT_EQ(kerbitClose(handle), KERBIT_OK);
}

// Should a back-end ever yield handle 0, the context exists but no handle look-up finds it.
TEST_F(KerbitContexts, NoLookUpByHandleFindsHandle0) {
    fake.overrideHandle(0, KerbitHandle{});
    KerbitHandle handle = FakeKerbitDevice::handleOf(7);
    ASSERT_EQ(kerbitOpen(&handle, "Kerbit0"), KERBIT_OK);
    EXPECT_EQ(handle, KerbitHandle{});
    KerbitContext* context = KerbitContextFirst;
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(FindKerbitContext(KerbitHandle{}, nullptr, nullptr), nullptr);
    // The same context is found as soon as a name is given, so it is only the handle key that
    // treats 0 as no key.
    EXPECT_EQ(FindKerbitContext(KerbitHandle{}, "Kerbit0", nullptr), context);
    EXPECT_EQ(kerbitGetDeviceInformation(handle), nullptr);
    EXPECT_EQ(kerbitSetRow(handle, 0x00, someBytes, 1), KERBIT_INVALID_HANDLE);
    EXPECT_EQ(kerbitClose(handle), KERBIT_INVALID_HANDLE);
    // Only a handle that can be found lets the context go.
    context->handle = FakeKerbitDevice::handleOf(0);
    EXPECT_EQ(kerbitClose(FakeKerbitDevice::handleOf(0)), KERBIT_OK);
}

TEST_F(KerbitContexts, BlocksOtherThan0x00And0x80Give2AndTouchNothing) {
    KerbitHandle handle = open("Kerbit0");
    setEverything(handle);
    // The copy takes the array pointers, not the arrays: the comparison shows an array replaced or
    // dropped, a changed length, switch or openCount.
    KerbitContext snapshot = *KerbitContextFirst;
    fake.clearEvents();
    for (const HandleCall& call : handleCalls) {
        // kerbitClose takes no block and would simply close the context under test.
        if (std::string(call.name) == "kerbitClose") {
            continue;
        }
        // The neighbours of 0x00 and 0x80, a single other bit and the largest byte, so that
        // neither masking nor a plain range test would pass.
        for (uint8_t block : {0x01, 0x40, 0x7F, 0x81, 0xFF}) {
            expectRefused(call, handle, block, KERBIT_INVALID_BLOCK);
        }
    }
    EXPECT_EQ(std::memcmp(&snapshot, KerbitContextFirst, sizeof snapshot), 0)
        << "a rejected call changed the context";
    EXPECT_TRUE(fake.events().empty());
    EXPECT_EQ(kerbitClose(handle), KERBIT_OK);
}

// The three stored arrays, each with its setter, getter and absent status.
struct ArrayApi {
    const char* name;
    int (*set)(KerbitHandle, uint8_t, const uint8_t*, uint32_t);
    int (*get)(KerbitHandle, uint8_t, uint8_t*, uint32_t, uint32_t*);
    int absentStatus;
    // Pointers to members, used as data.*api.bytes, let one test body look into whichever array it
    // runs for.
    uint8_t* KerbitBlockData::*bytes;
    uint32_t KerbitBlockData::*length;
};

const ArrayApi arrayApis[] = {
    {"rows", kerbitSetRow, kerbitGetRow, KERBIT_INVALID_ROW, &KerbitBlockData::rows,
     &KerbitBlockData::rowLength},
    {"columns", kerbitSetColumn, kerbitGetColumn, KERBIT_INVALID_COLUMN, &KerbitBlockData::columns,
     &KerbitBlockData::columnLength},
    {"inputs", kerbitSetInput, kerbitGetInput, KERBIT_INVALID_INPUT, &KerbitBlockData::inputs,
     &KerbitBlockData::inputLength},
};

// Found by GoogleTest through the argument's namespace; without it a failing parameter would be
// printed as raw bytes.
void PrintTo(const ArrayApi& api, std::ostream* out) {
    *out << api.name;
}

class KerbitArrays : public KerbitContexts, public ::testing::WithParamInterface<ArrayApi> {
  protected:
    void SetUp() override { handle = open("Kerbit0"); }
    void TearDown() override {
        // Has to come before the base TearDown, which expects an empty context list.
        EXPECT_EQ(kerbitClose(handle), KERBIT_OK);
        KerbitContexts::TearDown();
    }
    KerbitHandle handle = 0;
};

// Block 0x80 is set first and alone, so a setter that mixed up the blocks would make 0x00 answer.
// Later the one-byte read of 0x00 goes into the same buffer, which still holds 0x22 from the
// two-byte read.
TEST_P(KerbitArrays, AbsentUntilSetAndSeparatePerBlock) {
    const ArrayApi& api = GetParam();
    uint8_t buffer[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    uint32_t copied = 0xDEADBEEF;
    for (uint8_t block : {uint8_t{0x00}, uint8_t{0x80}}) {
        EXPECT_EQ(api.get(handle, block, buffer, sizeof buffer, &copied), api.absentStatus);
    }
    const uint8_t high[] = {0x11, 0x22};
    ASSERT_EQ(api.set(handle, 0x80, high, 2), KERBIT_OK);
    EXPECT_EQ(api.get(handle, 0x00, buffer, sizeof buffer, &copied), api.absentStatus);
    EXPECT_EQ(copied, 0xDEADBEEF);
    EXPECT_EQ(buffer[0], 0xEE);

    const uint8_t low[] = {0x33};
    ASSERT_EQ(api.set(handle, 0x00, low, 1), KERBIT_OK);
    EXPECT_EQ(api.get(handle, 0x80, buffer, sizeof buffer, &copied), KERBIT_OK);
    EXPECT_EQ(copied, 2u);
    EXPECT_EQ(buffer[0], 0x11);
    EXPECT_EQ(buffer[1], 0x22);
    EXPECT_EQ(api.get(handle, 0x00, buffer, sizeof buffer, &copied), KERBIT_OK);
    EXPECT_EQ(copied, 1u);
    EXPECT_EQ(buffer[0], 0x33);
    EXPECT_EQ(buffer[1], 0x22) << "only the copied byte is written";
}

TEST_P(KerbitArrays, SetterCopiesAndReplaces) {
    const ArrayApi& api = GetParam();
    std::vector<uint8_t> caller = {1, 2, 3, 4, 5};
    ASSERT_EQ(api.set(handle, 0x00, caller.data(), 5), KERBIT_OK);
    const KerbitBlockData& data = KerbitContextFirst->blocks[0];
    EXPECT_NE(data.*api.bytes, caller.data());
    // Clobbers the source: if the setter kept the pointer, the getter below would return zeros.
    caller.assign(5, 0);

    uint8_t buffer[8] = {};
    uint32_t copied = 0;
    ASSERT_EQ(api.get(handle, 0x00, buffer, sizeof buffer, &copied), KERBIT_OK);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + copied), (std::vector<uint8_t>{1, 2, 3, 4, 5}));

    // Going from 5 bytes to 2 shows that the length is replaced along with the bytes; otherwise
    // `copied` would still be 5.
    const uint8_t shorter[] = {9, 8};
    ASSERT_EQ(api.set(handle, 0x00, shorter, 2), KERBIT_OK);
    ASSERT_EQ(api.get(handle, 0x00, buffer, sizeof buffer, &copied), KERBIT_OK);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + copied), (std::vector<uint8_t>{9, 8}));

    // Length 0 still counts as set.
    ASSERT_EQ(api.set(handle, 0x00, nullptr, 0), KERBIT_OK);
    copied = 0xDEADBEEF;
    // A null source is accepted with length 0, and the result is an empty array, not an absent
    // one: the getter says KERBIT_OK with 0 copied.
    EXPECT_EQ(api.get(handle, 0x00, buffer, sizeof buffer, &copied), KERBIT_OK);
    EXPECT_EQ(copied, 0u);
}

TEST_P(KerbitArrays, GetterCopiesAtMostTheBuffer) {
    const ArrayApi& api = GetParam();
    const uint8_t stored[] = {10, 20, 30, 40, 50};
    ASSERT_EQ(api.set(handle, 0x80, stored, 5), KERBIT_OK);
    struct Case {
        uint32_t bufferLength;
        uint32_t expected;
    };
    // The count is the smaller of buffer and stored length: a buffer of 3 gets 10, 20, 30 and
    // keeps 0xEE in byte 3, while a buffer of 10 gets all 5. Too small a buffer is no error.
    for (Case c : {Case{0, 0}, Case{3, 3}, Case{5, 5}, Case{10, 5}}) {
        SCOPED_TRACE("buffer length " + std::to_string(c.bufferLength));
        // Longer than the largest length passed, 10, so a write past the end lands in sentinel
        // bytes that the loop checks.
        std::array<uint8_t, 12> buffer;
        buffer.fill(0xEE);
        uint32_t copied = 0xDEADBEEF;
        ASSERT_EQ(api.get(handle, 0x80, buffer.data(), c.bufferLength, &copied), KERBIT_OK);
        EXPECT_EQ(copied, c.expected);
        for (uint32_t i = 0; i < buffer.size(); ++i) {
            EXPECT_EQ(buffer[i], i < c.expected ? stored[i] : 0xEE) << "byte " << i;
        }
    }
}

// A failed set costs the array stored before: the pointer becomes null, so the getter reports it
// absent. The stale length of 3 shows that presence must be judged by the pointer, never by the
// length.
TEST_P(KerbitArrays, SetterOutOfMemoryLeavesTheArrayAbsent) {
    const ArrayApi& api = GetParam();
    const uint8_t stored[] = {1, 2, 3};
    ASSERT_EQ(api.set(handle, 0x00, stored, 3), KERBIT_OK);
    {
        ScopedAllocationFailure noMemory;
        EXPECT_EQ(api.set(handle, 0x00, stored, 2), KERBIT_NO_MEMORY);
    }
    const KerbitBlockData& data = KerbitContextFirst->blocks[0];
    EXPECT_EQ(data.*api.bytes, nullptr);
    EXPECT_EQ(data.*api.length, 3u) << "the length keeps its old value";
    uint8_t buffer[4];
    uint32_t copied = 0xDEADBEEF;
    EXPECT_EQ(api.get(handle, 0x00, buffer, sizeof buffer, &copied), api.absentStatus);
    EXPECT_EQ(copied, 0xDEADBEEF);
}

// The last argument names each instance after its array, as in
// EachArray/KerbitArrays.SetterCopiesAndReplaces/rows, instead of by index.
INSTANTIATE_TEST_SUITE_P(EachArray, KerbitArrays, ::testing::ValuesIn(arrayApis),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(KerbitContexts, BicmStateIsStoredPerBlock) {
    KerbitHandle handle = open("Kerbit0");
    EXPECT_EQ(kerbitSetBicmState(handle, 0x80, 2), KERBIT_OK);
    EXPECT_EQ(KerbitContextFirst->blocks[0].bicmState, 0);
    EXPECT_EQ(KerbitContextFirst->blocks[1].bicmState, 2);
    EXPECT_EQ(kerbitSetBicmState(handle, 0x00, 1), KERBIT_OK);
    EXPECT_EQ(kerbitSetBicmState(handle, 0x80, 0), KERBIT_OK);
    EXPECT_EQ(KerbitContextFirst->blocks[0].bicmState, 1);
    EXPECT_EQ(KerbitContextFirst->blocks[1].bicmState, 0);
    EXPECT_TRUE(fake.events().empty()) << "the switch is only sent with an exchange";
    EXPECT_EQ(kerbitClose(handle), KERBIT_OK);
}

TEST_F(KerbitContexts, FindLooksUpByOneKeyAndThePathDecides) {
    KerbitHandle a = open("Kerbit0");
    KerbitHandle b = open("Kerbit1");
    KerbitContext* first = KerbitContextFirst;
    KerbitContext* second = KerbitContextLast;

    EXPECT_EQ(FindKerbitContext(b, nullptr, nullptr), second);
    EXPECT_EQ(FindKerbitContext(0, "Kerbit1", nullptr), second);
    EXPECT_EQ(FindKerbitContext(0, nullptr, "/dev/kerbit0"), first);
    EXPECT_EQ(FindKerbitContext(0, nullptr, "/dev/kerbit2"), nullptr);
    EXPECT_EQ(FindKerbitContext(0, "Kerbit", nullptr), nullptr);
    // With both keys the path's outcome replaces the name's.
    EXPECT_EQ(FindKerbitContext(0, "Kerbit0", "/dev/kerbit1"), second);
    EXPECT_EQ(FindKerbitContext(0, "Kerbit0", "/dev/kerbit9"), nullptr);

    // Look-ups read the context's own copies, not the record handed out.
    KerbitDeviceInformation* info = kerbitGetDeviceInformation(a);
    info->name[0] = 'X';
    info->path[1] = 'X';
    EXPECT_EQ(FindKerbitContext(0, "Kerbit0", nullptr), first);
    EXPECT_EQ(FindKerbitContext(0, nullptr, "/dev/kerbit0"), first);
    KerbitHandle again = 0;
    EXPECT_EQ(kerbitOpen(&again, "Kerbit0"), KERBIT_OK);
    EXPECT_EQ(again, a);

    EXPECT_EQ(kerbitClose(a), KERBIT_OK);
    // Twice, as `again` raised the open count of the same context.
    EXPECT_EQ(kerbitClose(a), KERBIT_OK);
    EXPECT_EQ(kerbitClose(b), KERBIT_OK);
}

// Three contexts closed in every order: after each close the rest stay reachable by handle,
// name and path, and the list stays linked both ways.
TEST_F(KerbitContexts, ClosingInAnyOrderKeepsTheOthersReachable) {
    // All six orders, so the first, middle, last and only context of the list each get unlinked
    // with different neighbours.
    const std::array<std::array<int, 3>, 6> orders = {
        {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}}};
    const char* names[] = {"Kerbit0", "Kerbit1", "Kerbit2"};
    for (const auto& order : orders) {
        SCOPED_TRACE("order " + std::to_string(order[0]) + std::to_string(order[1]) +
                     std::to_string(order[2]));
        KerbitHandle handles[3];
        std::vector<KerbitContext*> open_;
        for (int i = 0; i < 3; ++i) {
            handles[i] = open(names[i]);
            open_.push_back(KerbitContextLast);
        }
        std::vector<int> remaining = {0, 1, 2};
        for (int closing : order) {
            ASSERT_EQ(kerbitClose(handles[closing]), KERBIT_OK);
            std::erase(remaining, closing);
            std::vector<KerbitContext*> expected;
            for (int i : remaining) {
                expected.push_back(open_[i]);
                EXPECT_EQ(FindKerbitContext(handles[i], nullptr, nullptr), open_[i]);
                EXPECT_EQ(FindKerbitContext(0, names[i], nullptr), open_[i]);
                // Each round starts with an empty list, so name i is again bound to device i and
                // can be looked up by that path.
                EXPECT_EQ(FindKerbitContext(0, nullptr, threeDevices[i].c_str()), open_[i]);
            }
            // Also compares the order: the contexts left keep the order in which they were opened.
            EXPECT_EQ(contextList(), expected);
            EXPECT_EQ(FindKerbitContext(handles[closing], nullptr, nullptr), nullptr);
            EXPECT_EQ(FindKerbitContext(0, names[closing], nullptr), nullptr);
        }
        EXPECT_EQ(KerbitContextFirst, nullptr);
        EXPECT_EQ(KerbitContextLast, nullptr);
    }
}

} // namespace
