/*
 * Decodes packets by their first byte and keeps the settings from which input packets are
 * answered. take passes the bytes after the first to a helper for rows, columns or inputs, and
 * handles block select and the switch itself. Rows must come before their columns, and both before
 * the inputs that use them. A packet refused for its kind or length leaves the settings as they
 * were.
 */
#include "DeviceProtocol.h"

namespace {

enum PacketKind : uint8_t {
    rowPacket = 0x00,
    columnPacket = 0x10,
    inputPacket = 0x20,
    selectLowBlock = 0x30,
    selectHighBlock = 0x40,
    bicmSwitchOn = 0x50,
    bicmSwitchOff = 0x60,
};

} // namespace

const char* verdictName(PacketVerdict verdict) {
    switch (verdict) {
    case PacketVerdict::setting:
        return "setting";
    case PacketVerdict::inputs:
        return "inputs";
    case PacketVerdict::unknownKind:
        return "unknown-kind";
    case PacketVerdict::wrongLength:
        return "wrong-length";
    }
    return "?";
}

bool DeviceProtocol::asksTheChip(const uint8_t* packet, std::size_t length) {
    // The length test comes first, so packet[0] is not read from an empty packet.
    return length > 0 && packet[0] == inputPacket;
}

PacketVerdict DeviceProtocol::take(const uint8_t* packet, std::size_t length,
                                   std::vector<uint8_t>& answer) {
    // Cleared before any return, so a setting or a refused packet cannot leave the previous answer
    // behind.
    answer.clear();
    if (length == 0) {
        return PacketVerdict::unknownKind;
    }
    const uint8_t* body = packet + 1;
    const std::size_t count = length - 1;
    switch (packet[0]) {
    case rowPacket:
        return takeRows(body, count);
    case columnPacket:
        return takeColumns(body, count);
    case inputPacket:
        return takeInputs(body, count, answer);
    case selectLowBlock:
    case selectHighBlock:
        if (count != 0) {
            return PacketVerdict::wrongLength;
        }
        selectedBlock = packet[0] == selectLowBlock ? 0x00 : 0x80;
        return PacketVerdict::setting;
    case bicmSwitchOn:
    case bicmSwitchOff:
        if (count != 0) {
            return PacketVerdict::wrongLength;
        }
        // Applies to the block selected last: 0x40 then 0x50 sets bicm[1] and leaves bicm[0]
        // alone.
        bicm[selectedBlock ? 1 : 0] = packet[0] == bicmSwitchOn;
        return PacketVerdict::setting;
    default:
        return PacketVerdict::unknownKind;
    }
}

PacketVerdict DeviceProtocol::takeRows(const uint8_t* bytes, std::size_t count) {
    if (count > maxCells) {
        return PacketVerdict::wrongLength;
    }
    rows.assign(bytes, bytes + count);
    // Columns pair with the rows of the row packet they follow.
    columns.clear();
    return PacketVerdict::setting;
}

PacketVerdict DeviceProtocol::takeColumns(const uint8_t* bytes, std::size_t count) {
    // Equal counts let takeInputs use one index for both vectors. On a mismatch the columns
    // already held stay in force.
    if (count != rows.size()) {
        return PacketVerdict::wrongLength;
    }
    columns.assign(bytes, bytes + count);
    return PacketVerdict::setting;
}

PacketVerdict DeviceProtocol::takeInputs(const uint8_t* bytes, std::size_t count,
                                         std::vector<uint8_t>& answer) {
    if (count > maxVectors) {
        return PacketVerdict::wrongLength;
    }
    const bool on = bicm[selectedBlock ? 1 : 0];
    // Bounded by columns, not rows, because rows still waiting for their columns address no cell.
    // Two cells and three vectors give six bytes, the first cell's three in front.
    for (std::size_t cell = 0; cell < columns.size(); ++cell) {
        for (std::size_t vector = 0; vector < count; ++vector) {
            answer.push_back(
                chip.answer(selectedBlock, columns[cell], rows[cell], bytes[vector], on));
        }
    }
    return PacketVerdict::inputs;
}
