// The byte stream kerbitGetOutput writes to and reads from the device, against the fake device.
#include "Kerbit.h"

#include "FakeKerbitDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// One line per device operation, so a mismatch shows where the streams part.
std::string writeLine(const Bytes& packet) {
    // {0x20, 0xA0} becomes "write 20 a0"; a packet without bytes would be just "write".
    std::string line = "write";
    // Room for the space, two hex digits and the terminating NUL, which is enough for any byte.
    char hex[4];
    for (uint8_t byte : packet) {
        std::snprintf(hex, sizeof hex, " %02x", byte);
        line += hex;
    }
    return line;
}

std::string readLine(uint32_t length) {
    return "read " + std::to_string(length);
}

// Keeps the order of the events but drops kinds other than writes and reads, so that opens or
// closes do not shift the lines a test compares.
std::vector<std::string> trace(const FakeKerbitDevice& fake) {
    std::vector<std::string> lines;
    for (const FakeKerbitDevice::Event& event : fake.events()) {
        if (event.kind == FakeKerbitDevice::Event::Kind::Write) {
            lines.push_back(writeLine(event.bytes));
        } else if (event.kind == FakeKerbitDevice::Event::Kind::Read) {
            lines.push_back(readLine(event.length));
        }
    }
    return lines;
}

// Builds the packet a test expects: the lead byte, then `count` bytes starting at `from`. The
// slice must lie inside `bytes`, as nothing checks it. prefixed(0x20, inputs, 32, 8) gives 9
// bytes, the last 8 being inputs 32 to 39.
Bytes prefixed(uint8_t lead, const Bytes& bytes, size_t from, size_t count) {
    Bytes packet(1 + count);
    packet[0] = lead;
    std::copy_n(bytes.begin() + from, count, packet.begin() + 1);
    return packet;
}

// Distinct bytes, so a packet carrying the wrong slice shows.
Bytes numbered(size_t count, uint8_t first) {
    Bytes bytes(count);
    // The values wrap after 0xFF, so they are distinct only within 256 bytes; in counting(561),
    // byte 256 is 0 again.
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

// What the fake answers by default: counting bytes in arrival order.
Bytes counting(size_t count) {
    return numbered(count, 0);
}

// A test stores its arrays with setBlock, runs getOutput, then checks three things: the trace of
// the device, `count`, and `buffer` including its guard bytes. The open in SetUp must succeed, or
// the test body is skipped.
class KerbitExchange : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(kerbitOpen(&handle, "Kerbit0"), KERBIT_OK); }
    void TearDown() override { EXPECT_EQ(kerbitClose(handle), KERBIT_OK); }

    void setBlock(uint8_t block, const Bytes& rows, const Bytes& columns, const Bytes& inputs) {
        // An empty vector may hand over NULL from data(); the setters accept that with length 0
        // and store an empty array.
        ASSERT_EQ(kerbitSetRow(handle, block, rows.data(), rows.size()), KERBIT_OK);
        ASSERT_EQ(kerbitSetColumn(handle, block, columns.data(), columns.size()), KERBIT_OK);
        ASSERT_EQ(kerbitSetInput(handle, block, inputs.data(), inputs.size()), KERBIT_OK);
    }

    // Runs the exchange into a buffer of `bufferLength` bytes, 0xEE beyond what is written.
    int getOutput(uint8_t block, uint32_t bufferLength) {
        // Eight guard bytes follow the length told to the call, so an overrun lands in memory the
        // test owns and can be seen. A length of 40 gives 48 bytes, the size the failure tests
        // compare with.
        buffer.assign(bufferLength + 8, 0xEE);
        // A value no exchange here produces, so a test can tell a count that was written from one
        // left alone.
        count = 0xDEADBEEF;
        return kerbitGetOutput(handle, block, buffer.data(), bufferLength, &count);
    }

    // "Kerbit0" takes one device; the other is for the test that opens "Fresh" beside it.
    FakeKerbitDevice fake{{"/dev/kerbit0", "/dev/kerbit1"}};
    KerbitHandle handle = 0;
    Bytes buffer;
    uint32_t count = 0;
};

TEST_F(KerbitExchange, OneCellFortyVectors) {
    // Runs from 0x80 to 0xA7, clear of the row and column bytes and of the lead bytes.
    const Bytes inputs = numbered(40, 0x80);
    setBlock(0x00, {0x08}, {0x09}, inputs);
    ASSERT_EQ(getOutput(0x00, 40), KERBIT_OK);
    // Lead byte 0x00 carries rows, 0x10 columns and 0x20 inputs. An input packet holds at most 32
    // vectors, so 40 go out as 32 and 8. Each packet is followed at once by its read of one byte
    // per cell and vector: 1 x 32, then 1 x 8.
    EXPECT_EQ(trace(fake), (std::vector<std::string>{
                               writeLine({0x30}),
                               writeLine({0x60}),
                               writeLine({0x00, 0x08}),
                               writeLine({0x10, 0x09}),
                               writeLine(prefixed(0x20, inputs, 0, 32)),
                               readLine(32),
                               writeLine(prefixed(0x20, inputs, 32, 8)),
                               readLine(8),
                           }));
    EXPECT_EQ(count, 40u);
    // The fake goes on counting across reads, so the second read has to land at offset 32 with the
    // values 32 to 39.
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 40), counting(40));
    EXPECT_EQ(buffer[40], 0xEE);
}

TEST_F(KerbitExchange, SeventeenCellsThirtyThreeVectors) {
    // Rows use 0x40 to 0x50, columns 0x60 to 0x70 and inputs 0x00 to 0x20. The ranges do not
    // overlap, so a slice taken from the wrong array is visible.
    const Bytes rows = numbered(17, 0x40);
    const Bytes columns = numbered(17, 0x60);
    const Bytes inputs = numbered(33, 0x00);
    setBlock(0x00, rows, columns, inputs);
    ASSERT_EQ(getOutput(0x00, 600), KERBIT_OK);
    // An address packet holds at most 16 cells, so 17 split into 16 and 1, and 33 vectors split
    // into 32 and 1. The reads are 16 x 32 = 512, 16 x 1 = 16, 1 x 32 = 32 and 1 x 1 = 1, together
    // 17 x 33 = 561. All inputs are sent again for the second group of cells, while the block
    // select and the BiCM switch go out once.
    EXPECT_EQ(trace(fake), (std::vector<std::string>{
                               writeLine({0x30}),
                               writeLine({0x60}),
                               writeLine(prefixed(0x00, rows, 0, 16)),
                               writeLine(prefixed(0x10, columns, 0, 16)),
                               writeLine(prefixed(0x20, inputs, 0, 32)),
                               readLine(512),
                               writeLine(prefixed(0x20, inputs, 32, 1)),
                               readLine(16),
                               writeLine(prefixed(0x00, rows, 16, 1)),
                               writeLine(prefixed(0x10, columns, 16, 1)),
                               writeLine(prefixed(0x20, inputs, 0, 32)),
                               readLine(32),
                               writeLine(prefixed(0x20, inputs, 32, 1)),
                               readLine(1),
                           }));
    EXPECT_EQ(count, 561u);
    // Stored in arrival order.
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 561), counting(561));
    EXPECT_EQ(buffer[561], 0xEE);
}

TEST_F(KerbitExchange, SurplusRowsAreIgnored) {
    // Three rows and two columns make two cells, so row 0x03 is never sent and the read asks for 2
    // x 2 = 4 bytes.
    setBlock(0x00, {0x01, 0x02, 0x03}, {0x11, 0x12}, {0xA0, 0xA1});
    ASSERT_EQ(getOutput(0x00, 16), KERBIT_OK);
    EXPECT_EQ(trace(fake), (std::vector<std::string>{
                               writeLine({0x30}),
                               writeLine({0x60}),
                               writeLine({0x00, 0x01, 0x02}),
                               writeLine({0x10, 0x11, 0x12}),
                               writeLine({0x20, 0xA0, 0xA1}),
                               readLine(4),
                           }));
    EXPECT_EQ(count, 4u);
}

TEST_F(KerbitExchange, BlockSelectAndBicmSwitchComeFirst) {
    struct Case {
        uint8_t block;
        uint8_t state;
        uint8_t select;
        uint8_t bicm;
    };
    // The block picks the first packet, 0x30 for 0x00 and 0x40 for 0x80. The state picks the
    // second: 0 gives 0x60 and any of 1, 2 and 0xFF gives 0x50, so a state counts as on when it is
    // not 0.
    for (Case c :
         {Case{0x00, 0, 0x30, 0x60}, Case{0x00, 1, 0x30, 0x50}, Case{0x80, 0, 0x40, 0x60},
          Case{0x80, 1, 0x40, 0x50}, Case{0x80, 2, 0x40, 0x50}, Case{0x80, 0xFF, 0x40, 0x50}}) {
        SCOPED_TRACE("block " + std::to_string(c.block) + " state " + std::to_string(c.state));
        fake.clearEvents();
        setBlock(c.block, {0x05}, {0x06}, {0x07});
        ASSERT_EQ(kerbitSetBicmState(handle, c.block, c.state), KERBIT_OK);
        ASSERT_EQ(getOutput(c.block, 1), KERBIT_OK);
        const std::vector<std::string> lines = trace(fake);
        // Two switches, rows, columns, inputs and one read. This has to be an ASSERT, because the
        // lines below index into the vector.
        ASSERT_EQ(lines.size(), 6u);
        EXPECT_EQ(lines[0], writeLine({c.select}));
        EXPECT_EQ(lines[1], writeLine({c.bicm}));
    }
}

TEST_F(KerbitExchange, NoInputsStillSendsAnEmptyInputPacket) {
    // The inputs are stored as an empty array here. Inputs that were never set give
    // KERBIT_INVALID_INPUT instead.
    setBlock(0x00, {0x08}, {0x09}, {});
    ASSERT_EQ(getOutput(0x00, 4), KERBIT_OK);
    // With no vectors one round still runs: the input packet is the lead byte alone, and the read
    // asks for 1 x 0 = 0 bytes.
    EXPECT_EQ(trace(fake), (std::vector<std::string>{
                               writeLine({0x30}),
                               writeLine({0x60}),
                               writeLine({0x00, 0x08}),
                               writeLine({0x10, 0x09}),
                               writeLine({0x20}),
                               readLine(0),
                           }));
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(buffer[0], 0xEE);
}

TEST_F(KerbitExchange, NoCellsStillSendsEmptyAddressPackets) {
    setBlock(0x80, {}, {0x09}, {0x01, 0x02});
    ASSERT_EQ(getOutput(0x80, 4), KERBIT_OK);
    // No rows means no cells, whatever the columns hold, so both address packets shrink to their
    // lead bytes. The two inputs are still sent, and the read asks for 0 x 2 = 0 bytes.
    EXPECT_EQ(trace(fake), (std::vector<std::string>{
                               writeLine({0x40}),
                               writeLine({0x60}),
                               writeLine({0x00}),
                               writeLine({0x10}),
                               writeLine({0x20, 0x01, 0x02}),
                               readLine(0),
                           }));
    EXPECT_EQ(count, 0u);
}

TEST_F(KerbitExchange, BufferShorterOrLongerThanTheResult) {
    setBlock(0x00, {0x08}, {0x09}, numbered(40, 0));
    // The result has 40 bytes, so 39, 40 and 41 test its edge, and 0 and 1 the smallest buffers.
    for (uint32_t length : {0u, 1u, 39u, 40u, 41u, 100u}) {
        SCOPED_TRACE("buffer length " + std::to_string(length));
        // One constant byte for all reads spares the check below from following the fake's
        // counting through six exchanges.
        fake.answerReads([](KerbitHandle, uint32_t asked) { return Bytes(asked, 0x5A); });
        // A buffer that is too short is no error: the result is cut to fit, and `count` tells how
        // much was copied.
        ASSERT_EQ(getOutput(0x00, length), KERBIT_OK);
        const uint32_t expected = length < 40 ? length : 40;
        EXPECT_EQ(count, expected);
        // Runs over the guard bytes too, so for length 0 it expects eight untouched 0xEE.
        for (uint32_t i = 0; i < buffer.size(); ++i) {
            ASSERT_EQ(buffer[i], i < expected ? 0x5A : 0xEE) << "byte " << i;
        }
    }
}

TEST_F(KerbitExchange, SettingsSurviveAnExchange) {
    setBlock(0x00, numbered(3, 1), numbered(3, 9), numbered(5, 20));
    ASSERT_EQ(getOutput(0x00, 15), KERBIT_OK);
    const std::vector<std::string> first = trace(fake);
    // Without this the second trace would hold both exchanges and could not equal the first.
    fake.clearEvents();
    ASSERT_EQ(getOutput(0x00, 15), KERBIT_OK);
    EXPECT_EQ(trace(fake), first);
}

// Reads that do not deliver exactly what was asked for end the exchange with 20 and leave the
// caller's buffer and count alone.
TEST_F(KerbitExchange, FailedOrShortReadsGive20) {
    struct Case {
        const char* what;
        std::function<void(FakeKerbitDevice&)> script;
        // Tells a failure in the first read from one in the second; it also proves that no read
        // follows the failing one.
        size_t readsMade;
    };
    const Case cases[] = {
        {"31 bytes for 32", [](FakeKerbitDevice& f) { f.scriptRead(Bytes(31, 1)); }, 1},
        {"nothing for 32", [](FakeKerbitDevice& f) { f.scriptRead({}); }, 1},
        {"failed first read", [](FakeKerbitDevice& f) { f.scriptReadFailure(); }, 1},
        {"short second read",
         [](FakeKerbitDevice& f) {
             // The first 32 bytes arrive in full here, yet they must not reach the caller's buffer
             // once the second read fails. Results therefore cannot be copied out read by read.
             f.scriptRead(Bytes(32, 1));
             // One byte short of the 8 that the second read asks for.
             f.scriptRead(Bytes(7, 1));
         },
         2},
        {"failed second read",
         [](FakeKerbitDevice& f) {
             f.scriptRead(Bytes(32, 1));
             f.scriptReadFailure();
         },
         2},
    };
    // 40 vectors for one cell make two reads, of 32 and 8 bytes, which is what the scripts above
    // rely on.
    setBlock(0x00, {0x08}, {0x09}, numbered(40, 0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake.clearEvents();
        c.script(fake);
        EXPECT_EQ(getOutput(0x00, 40), KERBIT_IO_FAILED);
        EXPECT_EQ(count, 0xDEADBEEF);
        EXPECT_EQ(buffer, Bytes(48, 0xEE));
        EXPECT_EQ(fake.reads().size(), c.readsMade) << "nothing more after the failure";
        // The last event is the failed read itself, so no further packet was sent after it.
        EXPECT_EQ(fake.events().back().kind, FakeKerbitDevice::Event::Kind::Read);
    }
}

TEST_F(KerbitExchange, FailedWritesGive20AndTheNextCallStartsAfresh) {
    setBlock(0x00, {0x08}, {0x09}, numbered(40, 0));
    ASSERT_EQ(getOutput(0x00, 40), KERBIT_OK);
    // The undisturbed exchange serves twice: its beginning is what a failed run must show, and the
    // whole of it is what the retry must show.
    const std::vector<std::string> whole = trace(fake);
    // The six writes of this exchange: select, BiCM, rows, columns, inputs, inputs.
    for (size_t failing = 1; failing <= 6; ++failing) {
        SCOPED_TRACE("failing write " + std::to_string(failing));
        fake.clearEvents();
        // Writes are counted from the clearEvents above, starting at 1.
        fake.failWrite(failing);
        EXPECT_EQ(getOutput(0x00, 40), KERBIT_IO_FAILED);
        EXPECT_EQ(count, 0xDEADBEEF);
        EXPECT_EQ(buffer, Bytes(48, 0xEE));
        // Everything up to the failed write, and nothing after it.
        const std::vector<std::string> lines = trace(fake);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(fake.writes().size(), failing);
        EXPECT_EQ(lines.back().rfind("write", 0), 0u);
        // The failed write is recorded as well. For the sixth write this compares seven lines,
        // five writes and a read before it and then the write itself.
        EXPECT_EQ(lines, std::vector<std::string>(whole.begin(), whole.begin() + lines.size()));

        fake.clearEvents();
        // Nothing of the broken exchange may carry over: the retry sends everything again from the
        // block select on, not from the packet that failed.
        EXPECT_EQ(getOutput(0x00, 40), KERBIT_OK);
        EXPECT_EQ(trace(fake), whole);
    }
}

// Statuses found before anything is sent: nothing reaches the device and no output is written.
TEST_F(KerbitExchange, StatusesFoundBeforeSendingSendNothing) {
    struct Case {
        const char* what;
        // A std::function because some setups capture `one` or are setAll; handleFor needs no
        // captures and stays a plain function pointer.
        std::function<void(KerbitHandle)> setup;
        KerbitHandle (*handleFor)(KerbitHandle);
        uint8_t block;
        int status;
        size_t allocationsAllowed; // SIZE_MAX: no allocation fails
    };
    auto same = [](KerbitHandle h) { return h; };
    auto unknown = [](KerbitHandle) { return FakeKerbitDevice::handleOf(9); };
    auto zero = [](KerbitHandle) { return KerbitHandle{}; };
    const Bytes one = {0x01};
    auto setAll = [&](KerbitHandle h) {
        kerbitSetRow(h, 0x00, one.data(), 1);
        kerbitSetColumn(h, 0x00, one.data(), 1);
        kerbitSetInput(h, 0x00, one.data(), 1);
    };
    // The cases fix the order of the checks: handle, block, rows, columns, inputs, then memory.
    // Where several things are wrong the earliest decides, so "inputs only" reports the row and
    // "rows only" the column.
    const Case cases[] = {
        {"unknown handle", setAll, unknown, 0x00, KERBIT_INVALID_HANDLE, SIZE_MAX},
        {"handle 0", setAll, zero, 0x00, KERBIT_INVALID_HANDLE, SIZE_MAX},
        {"unknown handle, bad block", setAll, unknown, 0x01, KERBIT_INVALID_HANDLE, SIZE_MAX},
        {"bad block", setAll, same, 0x01, KERBIT_INVALID_BLOCK, SIZE_MAX},
        {"nothing set", [](KerbitHandle) {}, same, 0x00, KERBIT_INVALID_ROW, SIZE_MAX},
        {"inputs only", [&](KerbitHandle h) { kerbitSetInput(h, 0x00, one.data(), 1); }, same, 0x00,
         KERBIT_INVALID_ROW, SIZE_MAX},
        {"rows only", [&](KerbitHandle h) { kerbitSetRow(h, 0x00, one.data(), 1); }, same, 0x00,
         KERBIT_INVALID_COLUMN, SIZE_MAX},
        {"rows and columns",
         [&](KerbitHandle h) {
             kerbitSetRow(h, 0x00, one.data(), 1);
             kerbitSetColumn(h, 0x00, one.data(), 1);
         },
         same, 0x00, KERBIT_INVALID_INPUT, SIZE_MAX},
        {"set for the other block", setAll, same, 0x80, KERBIT_INVALID_ROW, SIZE_MAX},
        {"no memory for the result", setAll, same, 0x00, KERBIT_NO_MEMORY, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KerbitHandle fresh = 0;
        // Every case gets a new context under this name, so arrays set by the case before cannot
        // hide a missing one. The close at the end of the loop gives the device back for the next
        // round.
        ASSERT_EQ(kerbitOpen(&fresh, "Fresh"), KERBIT_OK);
        c.setup(fresh);
        // Has to follow the open and the setup, so that the check for no events covers
        // kerbitGetOutput alone.
        fake.clearEvents();
        buffer.assign(8, 0xEE);
        count = 0xDEADBEEF;
        int status;
        if (c.allocationsAllowed == SIZE_MAX) {
            status = kerbitGetOutput(c.handleFor(fresh), c.block, buffer.data(), 8, &count);
        } else {
            // Created after the setup, because storing the arrays needs memory too. With 0
            // allocations allowed the first request inside kerbitGetOutput fails, and the scope
            // ends the shortage before the context is closed.
            ScopedAllocationFailure noMemory(c.allocationsAllowed);
            status = kerbitGetOutput(c.handleFor(fresh), c.block, buffer.data(), 8, &count);
        }
        EXPECT_EQ(status, c.status);
        EXPECT_TRUE(fake.events().empty());
        EXPECT_EQ(count, 0xDEADBEEF);
        EXPECT_EQ(buffer, Bytes(8, 0xEE));
        ASSERT_EQ(kerbitClose(fresh), KERBIT_OK);
    }
}

// 70000 cells by 70000 vectors need more result bytes than 32 bits count: the size must not
// wrap, and an area that cannot be had gives 21 before anything is sent.
TEST_F(KerbitExchange, AResultAreaBeyond32BitsIsSizedWithoutWrapping) {
    // 70000 x 70000 is 4,900,000,000, above the 32-bit limit of 4,294,967,295. Multiplied in 32
    // bits it would wrap to 605,032,704, an area far too small for the result.
    const Bytes many(70000, 0x01);
    setBlock(0x00, many, many, many);
    fake.clearEvents();
    // Placed after setBlock, whose three arrays still have to be stored. Refusing the request also
    // keeps the test from really taking almost 5 GB.
    ScopedAllocationFailure noMemory;
    EXPECT_EQ(getOutput(0x00, 8), KERBIT_NO_MEMORY);
    if (sizeof(size_t) > 4) {
        // The size asked for is the proof: a wrapped product would give the same status here but a
        // smaller request.
        EXPECT_EQ(noMemory.lastRequest(), size_t{70000} * 70000);
    } else {
        // A 32-bit size_t cannot express the size, so KERBIT_NO_MEMORY has to come without the
        // allocator being called.
        EXPECT_EQ(noMemory.refused(), 0u) << "too large to ask for at all";
    }
    EXPECT_TRUE(fake.events().empty());
    EXPECT_EQ(count, 0xDEADBEEF);
}

} // namespace
