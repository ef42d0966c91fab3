/*
 * Tests the chunked exchange and its masking in two ways. Most tests pass runTestWith a table of
 * scripted calls that log what they receive in a global Script and fail at a chosen chunk; they
 * check call order, addresses, chunk borders, console text and results. The last tests go through
 * runTest, the device library and a fake device, and compare the packets written. The script and
 * the option state are global, so the fixture resets both before each test.
 */
#include "RunTest.h"

#include "Catalogue.h"
#include "ConsoleCapture.h"
#include "ConsoleLog.h"
#include "FakeKerbitDevice.h"
#include "Options.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

namespace {

// --- scripted calls: the failures the library cannot be made to show ----------------------

struct Call {
    std::string what;
    uint8_t block;
    std::vector<uint8_t> bytes; // what a setter was given
};

struct Script {
    std::vector<Call> calls;
    // The failure fields hold a chunk number; -1 matches no chunk, so a fresh Script fails
    // nowhere.
    int failingSetInputChunk = -1; // 0-based chunk whose kerbitSetInput fails
    int failingGetOutputChunk = -1;
    int shortAnswerChunk = -1; // reports one byte fewer than asked for
    int chunk = 0;             // counted at each kerbitSetInput
};

// Global because ExchangeCalls holds plain function pointers, which cannot carry a captured
// object.
Script script;

int recordSetter(const char* what, uint8_t block, const uint8_t* bytes, uint32_t length) {
    script.calls.push_back({what, block, std::vector<uint8_t>(bytes, bytes + length)});
    return KERBIT_OK;
}

// Lambdas without captures convert to the function pointers of ExchangeCalls and stand in its
// field order.
const ExchangeCalls scriptedCalls = {
    [](KerbitHandle, uint8_t block, const uint8_t* bytes, uint32_t length) {
        return recordSetter("column", block, bytes, length);
    },
    [](KerbitHandle, uint8_t block, const uint8_t* bytes, uint32_t length) {
        return recordSetter("row", block, bytes, length);
    },
    [](KerbitHandle, uint8_t block, const uint8_t* bytes, uint32_t length) {
        recordSetter("input", block, bytes, length);
        // The call is logged even when it fails. The comparison uses the number of the current
        // chunk, and the counter then moves on to the next one.
        return script.chunk++ == script.failingSetInputChunk ? int{KERBIT_NO_MEMORY}
                                                             : int{KERBIT_OK};
    },
    [] {
        script.calls.push_back({"pause", 0, {}});
    },
    [](KerbitHandle, uint8_t block, uint8_t* buffer, uint32_t length, uint32_t* count) {
        script.calls.push_back({"output", block, {}});
        // The input setter has already advanced the counter, so the chunk being read is one less.
        const int chunk = script.chunk - 1;
        // Returns before touching the buffer or the count, as a read that delivers nothing.
        if (chunk == script.failingGetOutputChunk)
            return int{KERBIT_IO_FAILED};
        // Every answer byte names its vector, so misplaced chunks show.
        for (uint32_t i = 0; i < length; ++i)
            buffer[i] = static_cast<uint8_t>(chunk * 32 + i + 1);
        *count = chunk == script.shortAnswerChunk ? length - 1 : length;
        return int{KERBIT_OK};
    },
};

class RunTestTest : public testing::Test {
  protected:
    void SetUp() override {
        resetOptionState();
        script = Script{};
    }
    void TearDown() override { resetOptionState(); }

    std::vector<uint8_t> inputs(size_t count) {
        std::vector<uint8_t> bytes(count);
        // Input k has the value k, so a chunk sent from the wrong offset is noticed.
        std::iota(bytes.begin(), bytes.end(), uint8_t{0});
        return bytes;
    }

    // Circuit 0, cell 5: block 0x00, column 0, row 5.
    CapturedConsole run(size_t vectors, bool masking, std::optional<ResultBytes>& results,
                        bool bicm = false) {
        // An empty entry is enough, because the scripted calls ignore the handle.
        const DeviceEntry device{};
        const std::vector<uint8_t> bytes = inputs(vectors);
        return captureConsole(
            [&] { results = runTestWith(scriptedCalls, device, 0, 5, bytes, masking, bicm); });
    }

    std::vector<std::string> callNames() const {
        std::vector<std::string> names;
        for (const Call& call : script.calls)
            names.push_back(call.what);
        return names;
    }
};

struct ChunkCase {
    size_t vectors;
    const char* marks;
    std::vector<uint32_t> chunkLengths;
};

// Covers no vectors, one full chunk, one vector past a full chunk and a partial third chunk. With
// no vectors the heading and its newline are still printed and the result is present but empty.
const ChunkCase chunkCases[] = {
    {0, "", {}},
    {32, " [0 32]", {32}},
    {33, " [0 32] [32 33]", {32, 1}},
    {70, " [0 32] [32 64] [64 70]", {32, 32, 6}},
};

TEST_F(RunTestTest, SendsChunksOfAtMost32VectorsWithAddressAndPauseEachTime) {
    for (const ChunkCase& c : chunkCases) {
        SCOPED_TRACE(c.vectors);
        // The loop reuses the global script, so the log and the chunk counter must start afresh
        // for each case.
        script = Script{};
        std::optional<ResultBytes> results;
        const CapturedConsole console = run(c.vectors, false, results);
        EXPECT_EQ(console.out, "runTest:: circuit=0 cell=5 vcount=" + std::to_string(c.vectors) +
                                   " masking=off" + c.marks + "\n");
        EXPECT_EQ(console.err, "");
        ASSERT_TRUE(results);
        ASSERT_EQ(results->size(), c.vectors);
        for (size_t k = 0; k < c.vectors; ++k)
            EXPECT_EQ((*results)[k], static_cast<uint8_t>(k + 1)) << k;

        std::vector<std::string> expectedNames;
        for (size_t chunk = 0; chunk < c.chunkLengths.size(); ++chunk) {
            expectedNames.insert(expectedNames.end(),
                                 {"column", "row", "input", "pause", "output"});
            // A chunk makes five calls, so chunk n starts at entry 5n: column, row, input, pause,
            // output.
            const Call* calls = &script.calls[chunk * 5];
            EXPECT_EQ(calls[0].bytes, std::vector<uint8_t>{0});
            EXPECT_EQ(calls[1].bytes, std::vector<uint8_t>{5});
            const std::vector<uint8_t> all = inputs(c.vectors);
            // For 70 vectors the third chunk starts at 64 and takes 6 inputs, 64 to 69.
            const std::vector<uint8_t> expectedInputs(
                all.begin() + chunk * 32, all.begin() + chunk * 32 + c.chunkLengths[chunk]);
            EXPECT_EQ(calls[2].bytes, expectedInputs);
        }
        EXPECT_EQ(callNames(), expectedNames);
    }
}

TEST_F(RunTestTest, UsesTheCircuitsBlockAndTheCellsAddress) {
    // Circuit 16's reference cell sits in block 0x80 at column 2, row 5.
    const DeviceEntry device{};
    const std::vector<uint8_t> bytes = inputs(3);
    captureConsole([&] { runTestWith(scriptedCalls, device, 16, 0, bytes, false, false); });
    ASSERT_EQ(script.calls.size(), 5u);
    for (const Call& call : script.calls) {
        // The pause has no block and is logged with 0, so it is left out of the comparison.
        if (call.what != "pause") {
            EXPECT_EQ(call.block, 0x80) << call.what;
        }
    }
    EXPECT_EQ(script.calls[0].bytes, std::vector<uint8_t>{2});
    EXPECT_EQ(script.calls[1].bytes, std::vector<uint8_t>{5});
}

TEST_F(RunTestTest, FailingSetCallSkipsItsChunkSilently) {
    // The second chunk's inputs are refused, so vectors 32 to 63 stay 0 while the third chunk
    // still runs and fills 64 to 69.
    script.failingSetInputChunk = 1;
    std::optional<ResultBytes> results;
    const CapturedConsole console = run(70, false, results);
    EXPECT_EQ(console.out,
              "runTest:: circuit=0 cell=5 vcount=70 masking=off [0 32] [32 64] [64 70]\n");
    ASSERT_TRUE(results);
    for (size_t k = 0; k < 70; ++k) {
        const uint8_t expected = k >= 32 && k < 64 ? 0 : static_cast<uint8_t>(k + 1);
        EXPECT_EQ((*results)[k], expected) << k;
    }
    const std::vector<std::string> names = callNames();
    // The refused chunk gets neither pause nor read, which leaves two of each for three chunks.
    EXPECT_EQ(std::count(names.begin(), names.end(), "output"), 2);
    EXPECT_EQ(std::count(names.begin(), names.end(), "pause"), 2);
}

TEST_F(RunTestTest, FailingReadStopsTheExchangeAndReturnsNothing) {
    script.failingGetOutputChunk = 1;
    // Starts out holding a value, so the check below proves that the failed run returned nothing.
    std::optional<ResultBytes> results{ResultBytes{}};
    const CapturedConsole console = run(70, true, results);
    EXPECT_EQ(console.out, "runTest:: circuit=0 cell=5 vcount=70 masking=on [0 32] [32 64]"
                           "runTest::kerbitGetOutput failed\n\n");
    EXPECT_FALSE(results);
    // Two chunks of five calls each, the second ending with the failed read.
    EXPECT_EQ(script.calls.size(), 10u); // the third chunk is never sent
}

TEST_F(RunTestTest, ByteCountMismatchIsReportedAndTheRunGoesOn) {
    script.shortAnswerChunk = 0;
    std::optional<ResultBytes> results;
    const CapturedConsole console = run(33, false, results);
    // The message begins with a newline to leave the line of chunk marks and ends with one, so the
    // next mark opens a new line.
    EXPECT_EQ(console.out, "runTest:: circuit=0 cell=5 vcount=33 masking=off [0 32]"
                           "\nByte counts dont match: sent 32 read 31\n [32 33]\n");
    ASSERT_TRUE(results);
    // Vector 32 is the first of the second chunk; its answer shows that the run continued after
    // the mismatch.
    EXPECT_EQ((*results)[32], 33);
}

TEST_F(RunTestTest, QuietExchangeIsSilent) {
    verbosityThreshold = 1;
    // Silence must not hide the failure: the missing result still tells the caller.
    script.failingGetOutputChunk = 0;
    std::optional<ResultBytes> results;
    const CapturedConsole console = run(33, false, results);
    EXPECT_EQ(console.out, "");
    EXPECT_FALSE(results);
}

// --- masking ------------------------------------------------------------------------------

struct MaskCase {
    const char* title;
    int outputCount;
    bool bicm;
    std::vector<uint8_t> raw;
    std::vector<uint8_t> masked;
};

// For voltages the pass bit is shifted out and the bits above the outputs are cut: with two
// outputs 0xff becomes 0x7f and then 3. For current testing 0x06 gives 0, since both outputs are
// set but the pass bit is not.
const MaskCase maskCases[] = {
    {"current testing keeps the pass bit",
     2,
     true,
     {0x00, 0x01, 0x06, 0x07, 0xff},
     {0, 1, 0, 1, 1}},
    {"one output", 1, false, {0x00, 0x01, 0x02, 0x03, 0xff}, {0, 0, 1, 1, 1}},
    {"two outputs, Y0 in bit 0", 2, false, {0x02, 0x04, 0x06, 0x07, 0xff}, {1, 2, 3, 3, 3}},
};

TEST(MaskResults, ReducesToTheQuantityUnderTest) {
    for (const MaskCase& c : maskCases) {
        SCOPED_TRACE(c.title);
        std::vector<uint8_t> bytes = c.raw;
        maskResults(bytes, c.outputCount, c.bicm);
        EXPECT_EQ(bytes, c.masked);
    }
}

TEST_F(RunTestTest, MasksWithTheBicmFlagItIsGiven) {
    // Circuit 0 has one output; answers are k + 1 for vector k.
    for (const bool bicm : {false, true}) {
        SCOPED_TRACE(bicm);
        script = Script{};
        std::optional<ResultBytes> results;
        run(6, true, results, bicm);
        ASSERT_TRUE(results);
        // The answers are 1 to 6. Bit 0 alternates from 1, while bit 1 is 0, 1, 1, 0, 0, 1.
        const std::vector<uint8_t> expected =
            bicm ? std::vector<uint8_t>{1, 0, 1, 0, 1, 0} : std::vector<uint8_t>{0, 1, 1, 0, 0, 1};
        EXPECT_EQ(*results, expected);
    }
}

// --- through the device library and a fake device ----------------------------------------

TEST(RunTestOnDevice, EachChunkIsOneExchangeOfTheStoredSettings) {
    resetOptionState();
    FakeKerbitDevice fake({"/dev/kerbit0"});
    DeviceEntry device;
    ASSERT_EQ(kerbitOpen(&device.handle, "Kerbit0"), KERBIT_OK);
    // Drops whatever opening the device recorded, so that the write list below holds just this
    // run.
    fake.clearEvents();
    fake.answerReads(
        [](KerbitHandle, uint32_t length) { return std::vector<uint8_t>(length, 0x05); });
    // 33 vectors make one full chunk and one with a single vector, which must repeat the whole
    // exchange with its address.
    std::vector<uint8_t> inputs(33, 0x0a);
    std::optional<ResultBytes> results;
    captureConsole([&] { results = runTest(device, 11, 1, inputs, true, false); });
    ASSERT_TRUE(results);
    EXPECT_EQ(*results, std::vector<uint8_t>(33, 0x00)); // 0x05 >> 1 & 1

    // Circuit 11, cell 1: block 0x00, column 9, row 9.
    std::vector<uint8_t> input32(33, 0x0a);
    // The packet is the leading 0x20 followed by 32 inputs, so its 33 bytes match the vector count
    // by coincidence.
    input32[0] = 0x20;
    // Row goes out before column although runTestWith sets the column first: the setters store,
    // and the packets are sent when the output is fetched.
    const std::vector<std::vector<uint8_t>> expectedWrites = {
        {0x30}, {0x60}, {0x00, 9}, {0x10, 9}, input32,
        {0x30}, {0x60}, {0x00, 9}, {0x10, 9}, {0x20, 0x0a},
    };
    EXPECT_EQ(fake.writes(), expectedWrites);
    EXPECT_EQ(fake.reads(), (std::vector<uint32_t>{32, 1}));
    kerbitClose(device.handle);
}

TEST(RunTestOnDevice, FailedDeviceReadGivesNothing) {
    resetOptionState();
    FakeKerbitDevice fake({"/dev/kerbit0"});
    DeviceEntry device;
    ASSERT_EQ(kerbitOpen(&device.handle, "Kerbit0"), KERBIT_OK);
    // 40 vectors need two reads. The first is answered in full and the second, for the remaining
    // 8, fails, so the good first chunk must be discarded too.
    fake.scriptRead(std::vector<uint8_t>(32, 0));
    fake.scriptReadFailure();
    std::vector<uint8_t> inputs(40, 0);
    std::optional<ResultBytes> results{ResultBytes{}};
    const CapturedConsole console =
        captureConsole([&] { results = runTest(device, 11, 0, inputs, false, false); });
    EXPECT_FALSE(results);
    EXPECT_EQ(console.out, "runTest:: circuit=11 cell=0 vcount=40 masking=off [0 32] [32 40]"
                           "runTest::kerbitGetOutput failed\n\n");
    kerbitClose(device.handle);
}

} // namespace
