// The netlist chip model as a board carries it.
#pragma once

#include "ChipModel.h"
#include "NetlistModel.h"

class NetlistChip : public ChipModel {
  public:
    explicit NetlistChip(const ModelParameters& parameters) : model_(parameters) {}

    uint8_t answer(uint8_t block, uint8_t column, uint8_t row, uint8_t input,
                   bool bicmOn) override {
        return model_.answer(block, column, row, input, bicmOn);
    }

  private:
    NetlistModel model_;
};
