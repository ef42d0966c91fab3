/*
 * Drives DeviceProtocol with hand-written packets and checks the verdict, the answer bytes and
 * what reached the chip. A fake chip stands in for the model: it records each call and returns a
 * byte computed from the address and input, so both the order of the answer and the settings
 * behind it can be checked. The fixture's take helper sends a packet and leaves the answer in a
 * shared member, which the next packet overwrites.
 */
#include "DeviceProtocol.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Answers with a byte that tells which cell, vector and switch it was asked for.
class AddressEcho : public ChipModel {
  public:
    struct Call {
        uint8_t block, column, row, input;
        bool bicmOn;
    };
    std::vector<Call> calls;

    uint8_t answer(uint8_t block, uint8_t column, uint8_t row, uint8_t input,
                   bool bicmOn) override {
        calls.push_back({block, column, row, input, bicmOn});
        // Column 3, row 1, input 5 gives 48 + 1 + 5 = 54. The column sits in the high four bits,
        // so small test values keep the cells apart.
        return uint8_t(column * 16 + row + input);
    }
};

// GoogleTest builds a new fixture for each test, so each one starts with block 0x00, both switches
// off, no cells and no recorded calls.
class DeviceProtocolTest : public ::testing::Test {
  protected:
    AddressEcho chip;
    DeviceProtocol protocol{chip};
    std::vector<uint8_t> answer;

    PacketVerdict take(std::vector<uint8_t> packet) {
        return protocol.take(packet.data(), packet.size(), answer);
    }
};

TEST_F(DeviceProtocolTest, AnswersEachCellsVectorsInTurn) {
    EXPECT_EQ(take({0x30}), PacketVerdict::setting);
    EXPECT_EQ(take({0x60}), PacketVerdict::setting);
    EXPECT_EQ(take({0x00, 1, 2}), PacketVerdict::setting);
    EXPECT_EQ(take({0x10, 3, 4}), PacketVerdict::setting);
    EXPECT_EQ(take({0x20, 0, 5, 9}), PacketVerdict::inputs);
    // Cell (column 3, row 1) first, then cell (column 4, row 2).
    EXPECT_EQ(answer, (std::vector<uint8_t>{49, 54, 58, 66, 71, 75}));
    ASSERT_EQ(chip.calls.size(), 6u);
    EXPECT_EQ(chip.calls[0].block, 0x00);
    EXPECT_FALSE(chip.calls[0].bicmOn);
}

TEST_F(DeviceProtocolTest, BicmSwitchBelongsToTheSelectedBlock) {
    take({0x40});
    take({0x50});
    EXPECT_EQ(protocol.block(), 0x80);
    EXPECT_TRUE(protocol.bicmOn(0x80));
    EXPECT_FALSE(protocol.bicmOn(0x00));
    take({0x00, 7});
    take({0x10, 1});
    take({0x20, 3});
    ASSERT_EQ(chip.calls.size(), 1u);
    EXPECT_EQ(chip.calls[0].block, 0x80);
    EXPECT_TRUE(chip.calls[0].bicmOn);
    // Switches block 0x00 off while block 0x80 is on, then goes back to 0x80; a single shared
    // switch would fail the check below.
    take({0x30});
    take({0x60});
    take({0x40});
    EXPECT_TRUE(protocol.bicmOn(0x80)) << "switching block 0x00 off leaves block 0x80 alone";
}

TEST_F(DeviceProtocolTest, FullSizePacketsAndEmptyInputs) {
    // The largest packets allowed: the kind byte plus 16 cells, or plus 32 vectors. Each vector is
    // filled with its own kind byte, so the same value serves as kind first and as plain data
    // after it.
    std::vector<uint8_t> rows(17, 0), columns(17, 0x10), inputs(33, 0x20);
    EXPECT_EQ(take(rows), PacketVerdict::setting);
    EXPECT_EQ(take(columns), PacketVerdict::setting);
    EXPECT_EQ(take(inputs), PacketVerdict::inputs);
    EXPECT_EQ(answer.size(), 16u * 32u);
    EXPECT_EQ(take({0x20}), PacketVerdict::inputs);
    EXPECT_TRUE(answer.empty()) << "k = 0 is answered by nothing";
}

TEST_F(DeviceProtocolTest, IgnoresPacketsOfUnknownKindOrWrongLength) {
    // Sets up one cell first, so that a refused packet which did alter the rows or columns would
    // show in the last check.
    take({0x00, 1});
    take({0x10, 2});
    struct Case {
        std::vector<uint8_t> packet;
        PacketVerdict verdict;
    };
    // The 18 and 34 byte packets are one byte over the limits of 17 and 33. The 0x21 case shows
    // that the whole first byte must match, not just its upper half.
    const std::vector<Case> cases = {
        {{}, PacketVerdict::unknownKind},
        {{0x70}, PacketVerdict::unknownKind},
        {{0x21, 1}, PacketVerdict::unknownKind},
        {{0x30, 0}, PacketVerdict::wrongLength},
        {{0x40, 0}, PacketVerdict::wrongLength},
        {{0x50, 1}, PacketVerdict::wrongLength},
        {{0x60, 1}, PacketVerdict::wrongLength},
        {std::vector<uint8_t>(18, 0x00), PacketVerdict::wrongLength},
        {{0x10, 1, 2}, PacketVerdict::wrongLength}, // two columns for one row
        {std::vector<uint8_t>(34, 0x20), PacketVerdict::wrongLength},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(take(c.packet), c.verdict) << "packet of " << c.packet.size() << " bytes";
        EXPECT_TRUE(answer.empty());
    }
    // None of them changed the settings: block 0x00, BiCM off, the cell (2, 1).
    take({0x20, 0});
    // A single call in total also proves that the refused 33-vector packet never reached the chip.
    ASSERT_EQ(chip.calls.size(), 1u);
    EXPECT_EQ(chip.calls[0].block, 0x00);
    EXPECT_FALSE(chip.calls[0].bicmOn);
    EXPECT_EQ(chip.calls[0].column, 2);
    EXPECT_EQ(chip.calls[0].row, 1);
    // The trace notes ignored packets by these names.
    EXPECT_EQ(std::string(verdictName(PacketVerdict::wrongLength)), "wrong-length");
    EXPECT_EQ(std::string(verdictName(PacketVerdict::unknownKind)), "unknown-kind");
}

TEST_F(DeviceProtocolTest, RowPacketWantsItsOwnColumns) {
    take({0x00, 1});
    take({0x10, 2});
    // The new row packet drops the column stored before it. The input packet after it is still
    // accepted, but it finds no cell to ask.
    take({0x00, 3});
    EXPECT_EQ(take({0x20, 0}), PacketVerdict::inputs);
    EXPECT_TRUE(answer.empty()) << "rows without their column packet address no cell";
    EXPECT_EQ(protocol.cellCount(), 0u);
}

} // namespace
