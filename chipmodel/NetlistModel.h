// The virtual board's default chip model: every cell simulated as its CMOS netlist with its
// built-in defect. One NetlistModel is one chip: made fresh it is at power-up, and from then on
// each cell answers vector after vector from the state its previous vector left, as a powered
// board does. A program that replays cells (a prediction, a check) makes a fresh model and asks
// it cell by cell.
#pragma once

#include "CellSimulator.h"
#include "ModelParameters.h"
#include "Variation.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class NetlistModel {
  public:
    // Throws std::invalid_argument with modelParameterError's text for parameters it refuses,
    // or for a sigma outside 0 to largestVariation. With variation, each cell of the chip
    // draws its own parameters (cellParameters) as chip `chip` of the lot `variation.seed`.
    explicit NetlistModel(const ModelParameters& parameters, const Variation& variation = {},
                          uint64_t chip = 0);
    ~NetlistModel();
    NetlistModel(const NetlistModel&) = delete;
    NetlistModel& operator=(const NetlistModel&) = delete;

    // Answer byte of the cell at (block, column, row) to one input byte: bit 0 the current
    // monitor's pass bit (1 = pass; always 1 while BiCM is off), bit 1 + k output Yk; input A
    // is bit 0. An address where no cell sits answers 0x01.
    uint8_t answer(uint8_t block, uint8_t column, uint8_t row, uint8_t input, bool bicmOn);

    // The same for the cell given by its circuit and cell number (as the catalogue numbers
    // them). Throws std::out_of_range for a cell that does not exist.
    // With `reading`, also the figures behind the answer: the cell is solved even where a
    // table holds its answer.
    uint8_t answerCell(int circuit, int cell, uint8_t input, bool bicmOn,
                       AnalogReading* reading = nullptr);

    const ModelParameters& parameters() const { return parameters_; }

  private:
    ModelParameters parameters_;
    Variation variation_;
    uint64_t chip_;
    // Cells whose answer is a function of the byte answer from the build-time table when it
    // was made with these parameters and the chip is the nominal one.
    bool tableApplies_;
    // Built when first addressed; each keeps its state while the chip is powered.
    std::map<unsigned, std::unique_ptr<CellSimulator>> cells_;
};

// A fresh nominal chip at power-up. Throws std::invalid_argument as the constructor does.
std::unique_ptr<NetlistModel> makeNetlistModel(const ModelParameters& parameters);

// Why a variation cannot be used (a sigma outside 0 to largestVariation), or an empty text.
std::string variationError(const Variation& variation);
