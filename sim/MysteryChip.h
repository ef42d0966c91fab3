// A mystery board's chip: its defective cells simulated with the defects the board carries,
// by the chip model's own cells; its reference cells as on any board.
#pragma once

#include "CellSimulator.h"
#include "ChipModel.h"
#include "MysteryBoard.h"
#include "NetlistModel.h"

#include <map>
#include <memory>

class MysteryChip : public ChipModel {
  public:
    MysteryChip(const ModelParameters& parameters, const Variation& variation, int node,
                MysteryBoard board);

    uint8_t answer(uint8_t block, uint8_t column, uint8_t row, uint8_t input, bool bicmOn) override;

  private:
    ModelParameters parameters_;
    Variation variation_;
    int node_;
    MysteryBoard board_;
    NetlistModel reference_; // the cells without a defect
    std::map<std::pair<int, int>, std::unique_ptr<CellSimulator>> cells_;
};
