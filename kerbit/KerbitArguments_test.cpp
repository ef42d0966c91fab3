// What callers can get wrong: NULL pointers, a name opened too often; and the header's own
// helpers, the version macros and the status texts.
#include "Kerbit.h"

#include "FakeKerbitDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The three values let setEverything store prefixes of different lengths: rows {8, 9, 3}, columns
// {8, 9}, inputs {8}. A call that mixed up two of the arrays would show in storedArrays.
const uint8_t stored[] = {8, 9, 3};

// One call given a NULL where it needs a pointer; the handle and block are the caller's.
struct NullCall {
    const char* what;
    // The NULL and the lengths are fixed inside each lambda, so the test can vary the handle and
    // the block alone.
    std::function<int(KerbitHandle, uint8_t block)> call;
};

// At namespace scope, because the lambdas of the table capture nothing and still have to name
// their targets. The 8 bytes match the largest length passed with scratch.
uint8_t scratch[8];
uint32_t out;

// Apart from the last entry, which passes two, an entry has a single NULL and is otherwise well
// formed. The setters get lengths above 0 because NULL with length 0 is accepted. 0xFFFFFFFF must
// be refused without memory being requested for it, and a NULL `copied` is refused even when the
// buffer length is 0.
const NullCall nullCalls[] = {
    {"kerbitSetRow rows", [](KerbitHandle h, uint8_t b) { return kerbitSetRow(h, b, nullptr, 5); }},
    {"kerbitSetColumn columns",
     [](KerbitHandle h, uint8_t b) { return kerbitSetColumn(h, b, nullptr, 1); }},
    {"kerbitSetInput inputs",
     [](KerbitHandle h, uint8_t b) { return kerbitSetInput(h, b, nullptr, 0xFFFFFFFF); }},
    {"kerbitGetRow buffer",
     [](KerbitHandle h, uint8_t b) { return kerbitGetRow(h, b, nullptr, 8, &out); }},
    {"kerbitGetRow copied",
     [](KerbitHandle h, uint8_t b) { return kerbitGetRow(h, b, scratch, 8, nullptr); }},
    {"kerbitGetColumn buffer",
     [](KerbitHandle h, uint8_t b) { return kerbitGetColumn(h, b, nullptr, 1, &out); }},
    {"kerbitGetColumn copied",
     [](KerbitHandle h, uint8_t b) { return kerbitGetColumn(h, b, scratch, 8, nullptr); }},
    {"kerbitGetInput buffer",
     [](KerbitHandle h, uint8_t b) { return kerbitGetInput(h, b, nullptr, 8, &out); }},
    {"kerbitGetInput copied",
     [](KerbitHandle h, uint8_t b) { return kerbitGetInput(h, b, scratch, 0, nullptr); }},
    {"kerbitGetOutput buffer",
     [](KerbitHandle h, uint8_t b) { return kerbitGetOutput(h, b, nullptr, 8, &out); }},
    {"kerbitGetOutput count",
     [](KerbitHandle h, uint8_t b) { return kerbitGetOutput(h, b, scratch, 8, nullptr); }},
    {"kerbitGetOutput buffer and count",
     [](KerbitHandle h, uint8_t b) { return kerbitGetOutput(h, b, nullptr, 0, nullptr); }},
};

// Each test starts with "Kerbit0" opened once and has to end with that one open left, since
// TearDown closes it and then expects an empty context list. The fake is a member, so it is there
// before SetUp opens and until TearDown has closed.
class KerbitArguments : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(kerbitOpen(&handle, "Kerbit0"), KERBIT_OK); }
    void TearDown() override {
        EXPECT_EQ(kerbitClose(handle), KERBIT_OK);
        // A test that leaves another name open, or "Kerbit0" opened more than once, fails here.
        EXPECT_EQ(KerbitContextFirst, nullptr);
    }

    // A failed ASSERT returns from this helper only; the calling test is marked as failed but goes
    // on.
    void setEverything() {
        // 0x00 and 0x80 are the two accepted block codes, so six arrays end up stored.
        for (uint8_t block : {uint8_t{0x00}, uint8_t{0x80}}) {
            ASSERT_EQ(kerbitSetRow(handle, block, stored, 3), KERBIT_OK);
            ASSERT_EQ(kerbitSetColumn(handle, block, stored, 2), KERBIT_OK);
            ASSERT_EQ(kerbitSetInput(handle, block, stored, 1), KERBIT_OK);
        }
    }

    // The stored arrays' contents, block by block; none for an absent one.
    std::vector<std::optional<Bytes>> storedArrays() const {
        std::vector<std::optional<Bytes>> arrays;
        // Looks at the first context only, which must exist; the fixture's open sees to that.
        // After setEverything the result is {8, 9, 3}, {8, 9}, {8}, twice over.
        for (const KerbitBlockData& data : KerbitContextFirst->blocks) {
            for (auto [bytes, length] : {std::pair{data.rows, data.rowLength},
                                         {data.columns, data.columnLength},
                                         {data.inputs, data.inputLength}}) {
                // An array stored with length 0 has a pointer and becomes an empty Bytes, so it
                // stays distinct from one that was never set.
                arrays.push_back(bytes ? std::optional(Bytes(bytes, bytes + length))
                                       : std::nullopt);
            }
        }
        return arrays;
    }

    // The second path leaves a free device for a test that opens another name beside "Kerbit0".
    FakeKerbitDevice fake{{"/dev/kerbit0", "/dev/kerbit1"}};
    KerbitHandle handle = 0;
};

// The handle and the block keep their precedence; then the NULL is refused before anything
// is changed, written or sent, whether the arrays are stored or not.
TEST_F(KerbitArguments, NullPointersGive22AfterHandleAndBlockAndChangeNothing) {
    // The pass without arrays has to come first, because setEverything leaves them stored for the
    // rest of the test.
    for (bool arraysStored : {false, true}) {
        if (arraysStored) {
            setEverything();
        }
        // This copy holds the array pointers and lengths but not the bytes behind them. Together
        // with `arrays` it catches both a replaced array and one overwritten in place.
        const KerbitContext snapshot = *KerbitContextFirst;
        const std::vector<std::optional<Bytes>> arrays = storedArrays();
        fake.clearEvents();
        for (const NullCall& c : nullCalls) {
            SCOPED_TRACE(std::string(c.what) + (arraysStored ? ", arrays stored" : ""));
            // Refilled for every entry, so a write is reported under the call that made it.
            std::memset(scratch, 0xEE, sizeof scratch);
            out = 0xDEADBEEF;
            // Handle, block and pointer are all wrong here, and the handle decides. The next line
            // has a good block, and the one after it a good handle with a bad block, so each step
            // of the precedence is seen alone.
            EXPECT_EQ(c.call(FakeKerbitDevice::handleOf(5), 0x01), KERBIT_INVALID_HANDLE);
            EXPECT_EQ(c.call(0, 0x00), KERBIT_INVALID_HANDLE);
            EXPECT_EQ(c.call(handle, 0x01), KERBIT_INVALID_BLOCK);
            EXPECT_EQ(c.call(handle, 0x00), KERBIT_INVALID_ARGUMENT);
            EXPECT_EQ(c.call(handle, 0x80), KERBIT_INVALID_ARGUMENT);
            EXPECT_EQ(out, 0xDEADBEEF);
            EXPECT_EQ(scratch[0], 0xEE);
        }
        EXPECT_EQ(std::memcmp(&snapshot, KerbitContextFirst, sizeof snapshot), 0);
        EXPECT_EQ(storedArrays(), arrays);
        EXPECT_TRUE(fake.events().empty()) << "nothing reaches the device";
    }
}

TEST_F(KerbitArguments, NullArrayOrBufferOfLength0IsAccepted) {
    for (auto setter : {kerbitSetRow, kerbitSetColumn, kerbitSetInput}) {
        ASSERT_EQ(setter(handle, 0x00, nullptr, 0), KERBIT_OK);
    }
    // Holds what was stored under code 0x00; the context is read directly because a getter's count
    // of 0 would not show whether a pointer was stored.
    const KerbitBlockData& data = KerbitContextFirst->blocks[0];
    EXPECT_NE(data.rows, nullptr) << "an empty array is a stored one";
    EXPECT_EQ(data.rowLength, 0u);
    for (auto getter : {kerbitGetRow, kerbitGetColumn, kerbitGetInput}) {
        // The count must be written even though there is nothing to copy, so it starts from a
        // value no getter would give here.
        uint32_t copied = 0xDEADBEEF;
        EXPECT_EQ(getter(handle, 0x00, nullptr, 0, &copied), KERBIT_OK);
        EXPECT_EQ(copied, 0u);
    }
    // With the buffer length 0 the exchange still runs; nothing is copied.
    ASSERT_EQ(kerbitSetRow(handle, 0x00, stored, 1), KERBIT_OK);
    ASSERT_EQ(kerbitSetColumn(handle, 0x00, stored, 1), KERBIT_OK);
    ASSERT_EQ(kerbitSetInput(handle, 0x00, stored, 1), KERBIT_OK);
    fake.clearEvents();
    uint32_t count = 0xDEADBEEF;
    EXPECT_EQ(kerbitGetOutput(handle, 0x00, nullptr, 0, &count), KERBIT_OK);
    EXPECT_EQ(count, 0u);
    // One cell by one input vector makes one result byte. The read is sized from the stored
    // arrays, not from the buffer length 0.
    EXPECT_EQ(fake.reads(), std::vector<uint32_t>{1});
}

TEST_F(KerbitArguments, OpenWithoutAHandleGives22AndCountsNoOpen) {
    for (const char* name : {"Kerbit0", "Kerbit1"}) { // open already, and a new name
        SCOPED_TRACE(name);
        fake.clearEvents();
        EXPECT_EQ(kerbitOpen(nullptr, name), KERBIT_INVALID_ARGUMENT);
        // A counted open of "Kerbit0" would make this 2; a context made for "Kerbit1" would show
        // in `next` below.
        EXPECT_EQ(KerbitContextFirst->openCount, 1);
        EXPECT_EQ(KerbitContextFirst->next, nullptr);
        // The 1 is the search made by SetUp's open, which clearEvents leaves in the count.
        EXPECT_EQ(fake.searchCount(), 1u) << "no device is searched";
    }
    // No name still says 17, whatever the handle.
    EXPECT_EQ(kerbitOpen(nullptr, nullptr), KERBIT_OPEN_FAILED);
}

// 16 bits count the opens of a name: the 65536th is refused instead of wrapping to 0, which
// would let one close release the device under every other open.
TEST_F(KerbitArguments, TheOpenCountRefusesIts65536thOpen) {
    // SetUp's open is the first, so the loop adds 65534 and reaches 65535, the largest value 16
    // bits hold.
    for (uint32_t opens = 1; opens < 65535; ++opens) {
        KerbitHandle again = 0;
        ASSERT_EQ(kerbitOpen(&again, "Kerbit0"), KERBIT_OK);
        ASSERT_EQ(again, handle);
    }
    EXPECT_EQ(KerbitContextFirst->openCount, 65535);
    // A value no open here returns, so a write to it by the refused call would show.
    KerbitHandle refused = FakeKerbitDevice::handleOf(7);
    EXPECT_EQ(kerbitOpen(&refused, "Kerbit0"), KERBIT_OPEN_FAILED);
    EXPECT_EQ(refused, FakeKerbitDevice::handleOf(7)) << "the handle is left alone";
    EXPECT_EQ(KerbitContextFirst->openCount, 65535);
    // Another name still opens.
    KerbitHandle other = 0;
    ASSERT_EQ(kerbitOpen(&other, "Kerbit1"), KERBIT_OK);
    EXPECT_EQ(kerbitClose(other), KERBIT_OK);
    // 65534 closes take the count from 65535 back to 1, and none of them may reach the device.
    for (uint32_t closes = 1; closes < 65535; ++closes) {
        ASSERT_EQ(kerbitClose(handle), KERBIT_OK);
    }
    EXPECT_EQ(fake.closes(), std::vector<KerbitHandle>{other}) << "the device stays open";
    EXPECT_EQ(KerbitContextFirst->openCount, 1); // the fixture closes the last one
}

TEST(KerbitHeader, VersionIsTheProjects) {
    // A version change has to reach both sets of macros, or this test fails.
    EXPECT_EQ(KERBIT_VERSION_MAJOR, KERBIT_PROJECT_VERSION_MAJOR);
    EXPECT_EQ(KERBIT_VERSION_MINOR, KERBIT_PROJECT_VERSION_MINOR);
    EXPECT_EQ(KERBIT_VERSION_PATCH, KERBIT_PROJECT_VERSION_PATCH);
}

TEST(KerbitHeader, EveryStatusHasATextOfItsOwn) {
    // Kept by hand: a new status is checked only once it is added here.
    const int statuses[] = {KERBIT_OK,
                            KERBIT_INVALID_HANDLE,
                            KERBIT_INVALID_BLOCK,
                            KERBIT_INVALID_ROW,
                            KERBIT_INVALID_COLUMN,
                            KERBIT_INVALID_INPUT,
                            KERBIT_OPEN_FAILED,
                            KERBIT_IO_FAILED,
                            KERBIT_NO_MEMORY,
                            KERBIT_INVALID_ARGUMENT};
    std::set<std::string> texts;
    for (int status : statuses) {
        // Copied into a std::string so that the set compares the characters and not the pointers.
        const std::string text = kerbitStatusText(status);
        EXPECT_NE(text, "unknown status") << status;
        EXPECT_TRUE(texts.insert(text).second) << status << " shares its text";
    }
    EXPECT_EQ(KERBIT_INVALID_ARGUMENT, 22);
    EXPECT_STREQ(kerbitStatusText(22), "a pointer argument the call needs is NULL");
    // 18 and 19 lie in the gap between 17 (open failed) and 20 (I/O failed), and 23 is just past
    // the last status, 22.
    for (int other : {-1, 3, 18, 19, 23, 1000}) {
        EXPECT_STREQ(kerbitStatusText(other), "unknown status") << other;
    }
}

} // namespace
