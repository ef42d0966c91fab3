// The chip's address map: every circuit's cells laid out over the two block grids.
#include "Catalogue.h"

#include "CatalogueNames.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace {

using namespace cellnames;

constexpr uint8_t lowBlock = 0x00;
constexpr uint8_t highBlock = 0x80;

// Each block is a grid of columns filled row by row: position p lies at column p / rows,
// row p % rows.
constexpr int rowsPerColumn(uint8_t block) {
    return block == highBlock ? 29 : 30;
}

// A short is a stuck-at fault when one of the nets it joins is a supply rail.
constexpr bool joinsSupplyNet(std::string_view name) {
    for (;;) {
        const std::size_t slash = name.find('/');
        const std::string_view net = name.substr(0, slash);
        if (net == "gnd" || net == "vdd") {
            return true;
        }
        if (slash == std::string_view::npos) {
            return false;
        }
        name.remove_prefix(slash + 1);
    }
}

// What a circuit's defective cells carry: shorts (class from the name) or opens.
enum class DefectKind { shorts, opens };

constexpr uint8_t defectClassOf(const char* name, DefectKind kind) {
    if (kind == DefectKind::opens) {
        return defectOpen;
    }
    return joinsSupplyNet(name) ? uint8_t(defectStuckAt | defectShort) : uint8_t(defectShort);
}

// Position rules: each maps a cell number to its position in the block grid.

// The reference cell first, then the defective cells, in consecutive positions.
struct ReferenceFirst {
    int first; // position of cell 0
    constexpr int operator()(int cell, int /*cellCount*/) const { return first + cell; }
};

// The defective cells first, the reference cell in the position right after them.
struct ReferenceLast {
    int first; // position of cell 1
    constexpr int operator()(int cell, int cellCount) const {
        return cell == 0 ? first + cellCount - 1 : first + cell - 1;
    }
};

// Positions written out one by one, for a circuit scattered over gaps of another.
template <std::size_t Count> struct Listed {
    std::array<int, Count> positions;
    constexpr int operator()(int cell, int /*cellCount*/) const { return positions[cell]; }
};

// Consecutive positions from `first` on, stepping over those another circuit holds.
template <std::size_t Count> struct SkippingOver {
    int first;
    std::array<int, Count> taken;
    constexpr int operator()(int cell, int /*cellCount*/) const {
        int position = first;
        for (int seen = 0;; ++position) {
            if (isTaken(position)) {
                continue;
            }
            if (seen == cell) {
                return position;
            }
            ++seen;
        }
    }
    constexpr bool isTaken(int position) const {
        for (int other : taken) {
            if (other == position) {
                return true;
            }
        }
        return false;
    }
};

template <std::size_t Defects, class PositionRule>
constexpr std::array<Cell, Defects + 1> layCells(uint8_t block, const char* const (&names)[Defects],
                                                 DefectKind kind, PositionRule positionOf) {
    constexpr int cellCount = int(Defects + 1);
    const int rows = rowsPerColumn(block);
    std::array<Cell, Defects + 1> cells{};
    for (int cell = 0; cell < cellCount; ++cell) {
        const int position = positionOf(cell, cellCount);
        const char* name = cell == 0 ? nullptr : names[cell - 1];
        cells[cell] = Cell{uint8_t(position / rows), uint8_t(position % rows), name,
                           cell == 0 ? uint8_t(0) : defectClassOf(name, kind)};
    }
    return cells;
}

// Circuit 14 sits in four gaps of circuit 15's stretch of block 0x00.
constexpr Listed<6> in1Positions{{298, 299, 359, 377, 378, 381}};

constexpr auto no42Cells = layCells(lowBlock, no42Names, DefectKind::shorts, ReferenceFirst{0});
constexpr auto on1Cells = layCells(lowBlock, on1Names, DefectKind::shorts, ReferenceFirst{45});
constexpr auto on3Cells = layCells(lowBlock, on3Names, DefectKind::shorts, ReferenceFirst{73});
constexpr auto an1Cells = layCells(lowBlock, an1Names, DefectKind::shorts, ReferenceFirst{101});
constexpr auto an3Cells = layCells(lowBlock, an3Names, DefectKind::shorts, ReferenceFirst{129});
constexpr auto na4Cells = layCells(lowBlock, na4Names, DefectKind::shorts, ReferenceFirst{157});
constexpr auto no4Cells = layCells(lowBlock, no4Names, DefectKind::shorts, ReferenceFirst{178});
constexpr auto no3Cells = layCells(lowBlock, no3Names, DefectKind::shorts, ReferenceFirst{199});
constexpr auto na3Cells = layCells(lowBlock, na3Names, DefectKind::shorts, ReferenceFirst{214});
constexpr auto eo1Cells = layCells(lowBlock, eo1Names, DefectKind::shorts, ReferenceFirst{229});
constexpr auto en1Cells = layCells(lowBlock, en1Names, DefectKind::shorts, ReferenceFirst{257});
constexpr auto na2Cells = layCells(lowBlock, na2Names, DefectKind::shorts, ReferenceFirst{278});
constexpr auto no2Cells = layCells(lowBlock, no2Names, DefectKind::shorts, ReferenceFirst{288});
constexpr auto in1Cells = layCells(lowBlock, in1Names, DefectKind::shorts, in1Positions);
constexpr auto cb1Cells =
    layCells(lowBlock, cb1Names, DefectKind::shorts, SkippingOver<6>{300, in1Positions.positions});

// Block 0x80 in chip order: circuit 16, then 12, then 17.
constexpr auto c17ShortsCells =
    layCells(highBlock, c17ShortsNames, DefectKind::shorts, ReferenceLast{0});
constexpr auto na2OpensCells =
    layCells(highBlock, na2OpensNames, DefectKind::opens, ReferenceLast{64});
constexpr auto c17OpensCells =
    layCells(highBlock, c17OpensNames, DefectKind::opens, ReferenceLast{78});

template <std::size_t Count>
constexpr Circuit circuit(const char* name, const char* description, uint8_t block,
                          uint8_t inputCount, uint8_t outputCount,
                          const std::array<Cell, Count>& cells) {
    return Circuit{name, description, block, inputCount, outputCount, int32_t(Count), cells.data()};
}

} // namespace

constinit const Circuit circuitTable[] = {
    circuit("NO42", "NOT( NAND( NOR(A,B), NOR(C,D) ) )", lowBlock, 4, 1, no42Cells),
    circuit("ON1", "NAND( OR(A,B), OR(C,D) )", lowBlock, 4, 1, on1Cells),
    circuit("ON3", "NAND( OR(A,B), C,D )", lowBlock, 4, 1, on3Cells),
    circuit("AN1", "NOR( AND(A,B), AND(C,D) )", lowBlock, 4, 1, an1Cells),
    circuit("AN3", "NOR( AND(A,B), C, D )", lowBlock, 4, 1, an3Cells),
    circuit("NA4", "NAND( A, B, C, D )", lowBlock, 4, 1, na4Cells),
    circuit("NO4", "NOR( A, B, C, D )", lowBlock, 4, 1, no4Cells),
    circuit("NO3", "NOR( A, B, C )", lowBlock, 3, 1, no3Cells),
    circuit("NA3", "NAND( A, B, C )", lowBlock, 3, 1, na3Cells),
    circuit("EO1", "XOR( A, B )", lowBlock, 2, 1, eo1Cells),
    circuit("EN1", "XNOR( A, B )", lowBlock, 2, 1, en1Cells),
    circuit("NA2", "NAND( A, B )", lowBlock, 2, 1, na2Cells),
    circuit("NA2", "NAND( A, B ) /w opens", highBlock, 2, 1, na2OpensCells),
    circuit("NO2", "NOR( A, B )", lowBlock, 2, 1, no2Cells),
    circuit("IN1", "NOT( A )", lowBlock, 1, 1, in1Cells),
    circuit("CB1", "Custom benchmark #1", lowBlock, 4, 2, cb1Cells),
    circuit("C17", "ISCAS C17 /w shorts", highBlock, 5, 2, c17ShortsCells),
    circuit("C17", "ISCAS C17 /w opens", highBlock, 5, 2, c17OpensCells),
    Circuit{nullptr, "", 0, 0, 0, 0, nullptr},
};

int circuitCount() {
    int count = 0;
    while (circuitTable[count].name != nullptr) {
        ++count;
    }
    return count;
}

bool isValidCircuit(int circuit) {
    return circuit >= 0 && circuit < circuitCount();
}

int referenceCell(int circuit) {
    if (!isValidCircuit(circuit)) {
        return -1;
    }
    const Circuit& entry = circuitTable[circuit];
    for (int cell = 0; cell < entry.cellCount; ++cell) {
        if (entry.cells[cell].defectClass == 0) {
            return cell;
        }
    }
    return -1;
}

int selectedCellCount(int circuit, int defectMask) {
    if (!isValidCircuit(circuit)) {
        return 0;
    }
    const Circuit& entry = circuitTable[circuit];
    int count = 0;
    for (int cell = 0; cell < entry.cellCount; ++cell) {
        if (isCellSelected(entry.cells[cell], defectMask)) {
            ++count;
        }
    }
    return count;
}

bool findCellAt(uint8_t block, uint8_t column, uint8_t row, int* circuit, int* cell) {
    for (int c = 0; circuitTable[c].name != nullptr; ++c) {
        const Circuit& entry = circuitTable[c];
        if (entry.block != block) {
            continue;
        }
        for (int k = 0; k < entry.cellCount; ++k) {
            if (entry.cells[k].column == column && entry.cells[k].row == row) {
                *circuit = c;
                *cell = k;
                return true;
            }
        }
    }
    return false;
}
