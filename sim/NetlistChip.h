// The netlist chip model as a board carries it: one chip per board, its cells' parameters
// drawn for its chip number in the lot when the chip varies, and optionally every answer's
// figures traced (under the board's node).
#pragma once

#include "AnalogTrace.h"
#include "Catalogue.h"
#include "ChipModel.h"
#include "NetlistModel.h"

class NetlistChip : public ChipModel {
  public:
    NetlistChip(const ModelParameters& parameters, const Variation& variation, uint64_t chip,
                int node, AnalogTrace* analog)
        : model_(parameters, variation, chip), node_(node), analog_(analog) {}

    uint8_t answer(uint8_t block, uint8_t column, uint8_t row, uint8_t input,
                   bool bicmOn) override {
        if (analog_ == nullptr || !analog_->enabled()) {
            return model_.answer(block, column, row, input, bicmOn);
        }
        int circuit = 0, cell = 0;
        if (!findCellAt(block, column, row, &circuit, &cell)) {
            return model_.answer(block, column, row, input, bicmOn);
        }
        AnalogReading reading;
        uint8_t byte = model_.answerCell(circuit, cell, input, bicmOn, &reading);
        analog_->record(node_, block, column, row, circuit, cell, input, byte, reading);
        return byte;
    }

  private:
    NetlistModel model_;
    int node_;
    AnalogTrace* analog_;
};
