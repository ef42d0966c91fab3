// The board's side of the packet stream: block select, BiCM switch, row, column and input
// packets, each input packet answered with one byte per cell and vector.
#pragma once

#include "ChipModel.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// What the board made of one packet.
enum class PacketVerdict {
    setting,     // block select, BiCM switch, rows or columns: taken, nothing to answer
    inputs,      // input vectors: the answer holds n x k bytes (none for k = 0)
    unknownKind, // first byte names no packet: ignored
    wrongLength, // a known kind of a length it cannot have: ignored
};

const char* verdictName(PacketVerdict verdict);

class DeviceProtocol {
  public:
    static constexpr std::size_t maxCells = 16;
    static constexpr std::size_t maxVectors = 32;

    explicit DeviceProtocol(ChipModel& chip) : chip(chip) {}

    // Takes one packet. For input packets `answer` receives each cell's k result bytes in
    // turn, cells in the order of the row and column packets; otherwise it is left empty.
    PacketVerdict take(const uint8_t* packet, std::size_t length, std::vector<uint8_t>& answer);

    // True for a packet the chip must answer (input vectors); every other packet only sets
    // the board up or is ignored, and costs next to nothing.
    static bool asksTheChip(const uint8_t* packet, std::size_t length);

    uint8_t block() const { return selectedBlock; }
    bool bicmOn(uint8_t block) const { return bicm[block ? 1 : 0]; }
    std::size_t cellCount() const { return columns.size(); }

  private:
    ChipModel& chip;
    uint8_t selectedBlock = 0x00;
    bool bicm[2] = {false, false};
    std::vector<uint8_t> rows;
    // Set only by a column packet that pairs every row of the preceding row packet.
    std::vector<uint8_t> columns;

    PacketVerdict takeRows(const uint8_t* bytes, std::size_t count);
    PacketVerdict takeColumns(const uint8_t* bytes, std::size_t count);
    PacketVerdict takeInputs(const uint8_t* bytes, std::size_t count, std::vector<uint8_t>& answer);
};
