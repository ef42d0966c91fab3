// What a virtual board asks of the chip it carries: the answer byte of one cell to one vector.
#pragma once

#include <cstdint>

class ChipModel {
  public:
    virtual ~ChipModel() = default;

    // Answer byte of the cell at (block, column, row) to one input byte: bit 0 the current
    // monitor's pass bit (1 = pass; always 1 while the block's BiCM switch is off), bit 1 + k
    // output Yk. Input A is bit 0. A cell keeps its state between calls, as the board's
    // chip does while it is powered.
    virtual uint8_t answer(uint8_t block, uint8_t column, uint8_t row, uint8_t input,
                           bool bicmOn) = 0;
};
