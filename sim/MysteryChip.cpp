/*
 * Answers a cell address by way of the board's defect map: a cell listed there gets its own
 * simulator with that defect, while other cells, and addresses without a cell, go to the reference
 * model. A simulator is built at its cell's first answer and kept for later ones.
 */
#include "MysteryChip.h"

#include "Catalogue.h"

MysteryChip::MysteryChip(const ModelParameters& parameters, const Variation& variation, int node,
                         MysteryBoard board)
    : parameters_(parameters), variation_(variation), node_(node), board_(std::move(board)),
      reference_(parameters, variation, node) {}

uint8_t MysteryChip::answer(uint8_t block, uint8_t column, uint8_t row, uint8_t input,
                            bool bicmOn) {
    int circuit = 0, cell = 0;
    if (!findCellAt(block, column, row, &circuit, &cell)) {
        return reference_.answer(block, column, row, input, bicmOn);
    }
    const auto defect = board_.defects.find({circuit, cell});
    if (defect == board_.defects.end()) {
        return reference_.answerCell(circuit, cell, input, bicmOn);
    }
    auto found = cells_.find({circuit, cell});
    if (found == cells_.end()) {
        // The cell's own draw of the process, as on a board without mystery.
        const ModelParameters own = cellParameters(parameters_, variation_, node_, circuit, cell);
        // The same parameters go into the netlist and the simulator, so both follow one draw of
        // the cell.
        found = cells_
                    .emplace(std::pair{circuit, cell},
                             std::make_unique<CellSimulator>(
                                 buildDefectNetlist(circuit, defect->second.c_str(), own), own))
                    .first;
    }
    return found->second->answer(input, bicmOn);
}
