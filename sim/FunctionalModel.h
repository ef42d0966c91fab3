// The chip without defects: every cell answers its circuit's fault-free function.
#pragma once

#include "ChipModel.h"

#include <array>
#include <memory>

class FunctionalModel : public ChipModel {
  public:
    FunctionalModel();

    // Outputs from the circuit's function, pass bit 1. An address where no cell sits answers
    // 0x01: nothing drives the outputs and no current flows.
    uint8_t answer(uint8_t block, uint8_t column, uint8_t row, uint8_t input, bool bicmOn) override;

  private:
    static constexpr int noCircuit = -1;
    // Circuit number at each (block, column, row), filled once from the catalogue.
    std::array<std::array<std::array<int8_t, 256>, 256>, 2> circuitAt;
    // Answer byte of each circuit to each input byte.
    std::array<std::array<uint8_t, 256>, 32> answers;
};

std::unique_ptr<ChipModel> makeFunctionalModel();
