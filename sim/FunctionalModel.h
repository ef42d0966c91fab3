// The chip without defects: every cell answers its circuit's fault-free function.
#pragma once

#include "ChipModel.h"

#include <memory>

class FunctionalModel : public ChipModel {
  public:
    FunctionalModel();

    // Outputs from the circuit's function, pass bit 1. An address where no cell sits answers
    // 0x01: nothing drives the outputs and no current flows.
    uint8_t answer(uint8_t block, uint8_t column, uint8_t row, uint8_t input, bool bicmOn) override;

    struct Tables;

  private:
    // Built once from the catalogue and shared by every board: the model has no state.
    const Tables& tables;
};

std::unique_ptr<ChipModel> makeFunctionalModel();
