/*
 * Compares the constant circuit table and its lookup functions with figures written out a second
 * time here, so an edit to the catalogue has to be repeated in these expectations. Small helpers
 * read cells by circuit and cell number, count classes and turn an address back into a grid
 * position. The tests go from the table rows and totals to grid coverage, names and positions,
 * then to the validity, mask and address lookups. They share nothing but constant data, so they
 * can run in any order. Circuits are identified by table index, which ties the expectations to the
 * table's order.
 */
#include "Catalogue.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Expected figures for one circuit. The three defect counts leave out the reference cell, so they
// add up to cellCount - 1: for NO42, 28 + 16 + 0 = 44 of 45 cells.
struct CircuitRow {
    const char* name;
    const char* description;
    uint8_t block;
    int inputs;
    int outputs;
    int cellCount;
    int shorts;   // class 2
    // Class 3 is defectStuckAt and defectShort together, because a short to a supply rail carries
    // both bits.
    int stuckAts; // class 3
    int opens;    // class 4
};

// The chip documentation's circuit table, row by row.
const CircuitRow documentedCircuits[] = {
    {"NO42", "NOT( NAND( NOR(A,B), NOR(C,D) ) )", 0x00, 4, 1, 45, 28, 16, 0},
    {"ON1", "NAND( OR(A,B), OR(C,D) )", 0x00, 4, 1, 28, 15, 12, 0},
    {"ON3", "NAND( OR(A,B), C,D )", 0x00, 4, 1, 28, 15, 12, 0},
    {"AN1", "NOR( AND(A,B), AND(C,D) )", 0x00, 4, 1, 28, 15, 12, 0},
    {"AN3", "NOR( AND(A,B), C, D )", 0x00, 4, 1, 28, 15, 12, 0},
    {"NA4", "NAND( A, B, C, D )", 0x00, 4, 1, 21, 10, 10, 0},
    {"NO4", "NOR( A, B, C, D )", 0x00, 4, 1, 21, 10, 10, 0},
    {"NO3", "NOR( A, B, C )", 0x00, 3, 1, 15, 6, 8, 0},
    {"NA3", "NAND( A, B, C )", 0x00, 3, 1, 15, 6, 8, 0},
    {"EO1", "XOR( A, B )", 0x00, 2, 1, 28, 15, 12, 0},
    {"EN1", "XNOR( A, B )", 0x00, 2, 1, 21, 10, 10, 0},
    {"NA2", "NAND( A, B )", 0x00, 2, 1, 10, 3, 6, 0},
    {"NA2", "NAND( A, B ) /w opens", 0x80, 2, 1, 14, 0, 0, 13},
    {"NO2", "NOR( A, B )", 0x00, 2, 1, 10, 3, 6, 0},
    {"IN1", "NOT( A )", 0x00, 1, 1, 6, 1, 4, 0},
    {"CB1", "Custom benchmark #1", 0x00, 4, 2, 86, 60, 25, 0},
    {"C17", "ISCAS C17 /w shorts", 0x80, 5, 2, 64, 41, 22, 0},
    {"C17", "ISCAS C17 /w opens", 0x80, 5, 2, 96, 0, 0, 95},
};
// Follows the number of rows above, so a circuit added to the catalogue also needs a row here. The
// cast keeps comparisons with the int from circuitCount() free of mixed signedness.
constexpr int documentedCount = int(std::size(documentedCircuits));

// Checks no range: the circuit must be below circuitCount() and the cell below that circuit's
// cellCount. The end record has a null cell pointer and must not be passed.
const Cell& cellOf(int circuit, int cell) {
    return circuitTable[circuit].cells[cell];
}

// Compares the whole class value rather than testing bits, so a class 3 cell is not counted under
// class 2. Each comparison adds 0 or 1.
int countCells(int circuit, uint8_t defectClass) {
    int count = 0;
    for (int k = 0; k < circuitTable[circuit].cellCount; ++k) {
        count += cellOf(circuit, k).defectClass == defectClass;
    }
    return count;
}

// Splits on slashes: "A/C/D/n1/n2" gives five nets. It goes through a stream instead of the
// catalogue's own constexpr scan, so the class test does not lean on the code it checks.
std::vector<std::string> splitNets(const std::string& name) {
    std::vector<std::string> nets;
    std::istringstream in(name);
    for (std::string net; std::getline(in, net, '/');) {
        nets.push_back(net);
    }
    return nets;
}

// Goes by table index because the name cannot decide: "NA2" and "C17" each appear twice, once with
// shorts and once with opens.
bool isOpensCircuit(int circuit) {
    return circuit == 12 || circuit == 17;
}

// Pads to at least two digits, so 7 becomes "07" and 95 stays "95".
std::string twoDigits(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

} // namespace

TEST(Catalogue, CircuitsMatchTheDocumentedTable) {
    // Must stop the test on a mismatch, since the loop indexes both tables up to documentedCount
    // and a shorter catalogue would be read past its end.
    ASSERT_EQ(circuitCount(), documentedCount);
    for (int c = 0; c < documentedCount; ++c) {
        SCOPED_TRACE("circuit " + std::to_string(c));
        const CircuitRow& row = documentedCircuits[c];
        const Circuit& circuit = circuitTable[c];
        // Compares the characters; EXPECT_EQ on two char pointers would compare addresses.
        EXPECT_STREQ(circuit.name, row.name);
        EXPECT_STREQ(circuit.description, row.description);
        EXPECT_EQ(circuit.block, row.block);
        EXPECT_EQ(circuit.inputCount, row.inputs);
        EXPECT_EQ(circuit.outputCount, row.outputs);
        EXPECT_EQ(circuit.cellCount, row.cellCount);
        // One cell of class 0 is the reference. As the four expected counts add up to cellCount,
        // passing all of them also rules out a cell of some other class.
        EXPECT_EQ(countCells(c, 0), 1);
        EXPECT_EQ(countCells(c, 2), row.shorts);
        EXPECT_EQ(countCells(c, 3), row.stuckAts);
        EXPECT_EQ(countCells(c, 4), row.opens);
    }
}

TEST(Catalogue, EndRecordClosesTheTable) {
    // The number of records before the end record is also the end record's index.
    const Circuit& end = circuitTable[circuitCount()];
    EXPECT_EQ(end.name, nullptr);
    EXPECT_STREQ(end.description, "");
    EXPECT_EQ(end.block, 0);
    EXPECT_EQ(end.inputCount, 0);
    EXPECT_EQ(end.outputCount, 0);
    EXPECT_EQ(end.cellCount, 0);
    EXPECT_EQ(end.cells, nullptr);
}

TEST(Catalogue, TotalsOverTheWholeChip) {
    int cells = 0, perClass[5] = {}, lowBlockCells = 0, highBlockCells = 0;
    for (int c = 0; c < circuitCount(); ++c) {
        const Circuit& circuit = circuitTable[c];
        cells += circuit.cellCount;
        (circuit.block == 0x00 ? lowBlockCells : highBlockCells) += circuit.cellCount;
        for (int k = 0; k < circuit.cellCount; ++k) {
            // Has to come before the increment: perClass has slots for classes 0 to 4 only, and a
            // larger class would write outside it.
            ASSERT_LT(cellOf(c, k).defectClass, 5);
            ++perClass[cellOf(c, k).defectClass];
        }
    }
    EXPECT_EQ(cells, 564);
    EXPECT_EQ(perClass[0], 18);
    // The stuck-at bit does not occur alone; such cells are counted in class 3.
    EXPECT_EQ(perClass[1], 0);
    EXPECT_EQ(perClass[2], 253);
    EXPECT_EQ(perClass[3], 185);
    EXPECT_EQ(perClass[4], 108);
    // The block totals equal the grid sizes: 13 columns of 30 rows make 390, and 6 columns of 29
    // rows make 174.
    EXPECT_EQ(lowBlockCells, 390);
    EXPECT_EQ(highBlockCells, 174);
}

// Counts the owners of each grid position, which catches both gaps and overlaps when a circuit's
// start position or cell count changes.
TEST(Catalogue, EveryBlockGridIsFilledExactlyOnce) {
    struct Grid {
        uint8_t block;
        int columns;
        int rows;
    };
    for (const Grid grid : {Grid{0x00, 13, 30}, Grid{0x80, 6, 29}}) {
        SCOPED_TRACE("block " + std::to_string(grid.block));
        std::vector<int> owners(grid.columns * grid.rows, 0);
        for (int c = 0; c < circuitCount(); ++c) {
            if (circuitTable[c].block != grid.block) {
                continue;
            }
            for (int k = 0; k < circuitTable[c].cellCount; ++k) {
                const Cell& cell = cellOf(c, k);
                ASSERT_LT(cell.column, grid.columns) << "circuit " << c << " cell " << k;
                // Without this check a row equal to grid.rows would pass unnoticed as row 0 of the
                // next column, since the index below folds column and row into one number.
                ASSERT_LT(cell.row, grid.rows) << "circuit " << c << " cell " << k;
                // Column 2, row 5 is position 65 in block 0x00 (2 * 30 + 5) but 63 in block 0x80
                // (2 * 29 + 5).
                ++owners[cell.column * grid.rows + cell.row];
            }
        }
        for (int p = 0; p < int(owners.size()); ++p) {
            // A count of 0 is an empty position, and 2 or more means that cells overlap.
            EXPECT_EQ(owners[p], 1) << "column " << p / grid.rows << " row " << p % grid.rows;
        }
    }
}

TEST(Catalogue, DefectClassFollowsFromTheName) {
    for (int c = 0; c < circuitCount(); ++c) {
        EXPECT_EQ(cellOf(c, 0).name, nullptr) << "circuit " << c;
        EXPECT_EQ(cellOf(c, 0).defectClass, 0) << "circuit " << c;
        for (int k = 1; k < circuitTable[c].cellCount; ++k) {
            SCOPED_TRACE("circuit " + std::to_string(c) + " cell " + std::to_string(k));
            const Cell& cell = cellOf(c, k);
            // Building a std::string from a null pointer is undefined, so the test stops here if a
            // defective cell has no name.
            ASSERT_NE(cell.name, nullptr);
            const std::string name = cell.name;
            // find_first_of looks for either character, not the pair, so a comma or a space
            // anywhere in the name fails.
            EXPECT_EQ(name.find_first_of(", "), std::string::npos);
            // A short starts as class 2 and becomes 3 once one of its nets is a rail: "A/C/D"
            // stays 2, "n1/D/vdd" becomes 3. Whole nets are compared, not substrings.
            uint8_t expected = 2;
            if (isOpensCircuit(c)) {
                expected = 4;
            } else {
                for (const std::string& net : splitNets(name)) {
                    if (net == "gnd" || net == "vdd") {
                        expected = 3;
                    }
                }
            }
            EXPECT_EQ(cell.defectClass, expected);
        }
    }
}

TEST(Catalogue, OpensAreNamedByTheirNumberingRule) {
    for (int k = 1; k <= 13; ++k) {
        EXPECT_EQ(cellOf(12, k).name, "NA2_" + twoDigits(k));
    }
    const char* firstOpens[] = {"C17#01_AxAI0",       "C17#02_BxAI2",       "C17#03_CxBI0&AI1",
                                "C17#04_C&AI1xBI0",   "C17#05_C&BI0xAI1",   "C17#06_DxBI1",
                                "C17#07_ExBI3",       "C17#08_QI1xBI2&AI3", "C17#09_QI1&BI2xAI3",
                                "C17#10_QI1&AI3xBI2", "C17#11_QI0xAI4",     "C17#12_QI2xBI4&AI5",
                                "C17#13_QI2&BI4xAI5", "C17#14_QI2&AI5xBI4", "C17#15_QI3xBI5",
                                "C17#16_QI4xY1",      "C17#17_QI5xY2"};
    for (int k = 1; k <= 17; ++k) {
        EXPECT_STREQ(cellOf(17, k).name, firstOpens[k - 1]);
    }
    // The remaining 78 names form six groups of 13. Cell 30 gives 12 / 13 = 0 and 12 % 13 + 1 =
    // 13, hence "I0#13"; cell 31 starts the next group with "I1#01".
    for (int k = 18; k <= 95; ++k) {
        const std::string expected = "C17#" + twoDigits(k) + "_I" + std::to_string((k - 18) / 13) +
                                     "#" + twoDigits((k - 18) % 13 + 1);
        EXPECT_EQ(cellOf(17, k).name, expected);
    }
    // Literal names at the group edges check the formula above as well as the table.
    EXPECT_STREQ(cellOf(17, 18).name, "C17#18_I0#01");
    EXPECT_STREQ(cellOf(17, 30).name, "C17#30_I0#13");
    EXPECT_STREQ(cellOf(17, 31).name, "C17#31_I1#01");
    EXPECT_STREQ(cellOf(17, 95).name, "C17#95_I5#13");
}

TEST(Catalogue, SisterCircuitsShareTheirDefectNames) {
    const int pairs[][2] = {{11, 13}, {5, 6}, {7, 8}};
    for (const auto& pair : pairs) {
        // Equal counts are needed before the loop, which uses the first circuit's count to index
        // both.
        ASSERT_EQ(circuitTable[pair[0]].cellCount, circuitTable[pair[1]].cellCount);
        for (int k = 1; k < circuitTable[pair[0]].cellCount; ++k) {
            EXPECT_STREQ(cellOf(pair[0], k).name, cellOf(pair[1], k).name)
                << "circuits " << pair[0] << " and " << pair[1] << " cell " << k;
        }
    }
}

// Reverses the layout's division by rows: circuit 1, cell 0 at column 1, row 15 gives 1 * 30 + 15
// = 45. The row counts repeat those in the catalogue and must change with them.
int positionOf(int circuit, int cell) {
    const int rows = circuitTable[circuit].block == 0x80 ? 29 : 30;
    return cellOf(circuit, cell).column * rows + cellOf(circuit, cell).row;
}

TEST(Catalogue, CellsTakeTheirDocumentedPositions) {
    // Block 0x00: cell k at start + k.
    const int referenceFirst[][2] = {{0, 0},    {1, 45},   {2, 73},  {3, 101}, {4, 129},
                                     {5, 157},  {6, 178},  {7, 199}, {8, 214}, {9, 229},
                                     {10, 257}, {11, 278}, {13, 288}};
    for (const auto& [circuit, start] : referenceFirst) {
        for (int k = 0; k < circuitTable[circuit].cellCount; ++k) {
            EXPECT_EQ(positionOf(circuit, k), start + k) << "circuit " << circuit << " cell " << k;
        }
    }
    // Block 0x80: cell k from 1 on at start + k - 1, cell 0 right after the last.
    const int referenceLast[][2] = {{16, 0}, {12, 64}, {17, 78}};
    for (const auto& [circuit, start] : referenceLast) {
        const int cellCount = circuitTable[circuit].cellCount;
        for (int k = 1; k < cellCount; ++k) {
            EXPECT_EQ(positionOf(circuit, k), start + k - 1)
                << "circuit " << circuit << " cell " << k;
        }
        // Circuit 16 has 64 cells: cells 1 to 63 take positions 0 to 62 and cell 0 takes 63, so
        // circuit 12 can start at 64.
        EXPECT_EQ(positionOf(circuit, 0), start + cellCount - 1) << "circuit " << circuit;
    }
    // Circuit 15 in four runs around circuit 14's positions.
    const struct {
        // The offset grows by the number of held positions stepped over. Cell 58 lands on 358, 359
        // is held, so cell 59 lands on 360; two more are held at 377 and 378, which moves the
        // offset from 301 to 303.
        int firstCell, lastCell, offset;
    } runs[] = {{0, 58, 300}, {59, 75, 301}, {76, 77, 303}, {78, 85, 304}};
    for (const auto& run : runs) {
        for (int k = run.firstCell; k <= run.lastCell; ++k) {
            EXPECT_EQ(positionOf(15, k), run.offset + k) << "cell " << k;
        }
    }
    const int in1Positions[] = {298, 299, 359, 377, 378, 381};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(positionOf(14, k), in1Positions[k]) << "cell " << k;
    }
}

// Spells out columns and rows directly, so it does not depend on the row counts that positionOf
// shares with the layout. In block 0x80 cell 0 comes after the highest cell: circuit 16 has them
// at rows 5 and 4 of column 2.
TEST(Catalogue, FirstAndLastCellAddresses) {
    struct Ends {
        int circuit;
        int firstColumn, firstRow; // cell 0
        int lastColumn, lastRow;   // highest cell number
    };
    const Ends ends[] = {
        {0, 0, 0, 1, 14},   {1, 1, 15, 2, 12},   {2, 2, 13, 3, 10},   {3, 3, 11, 4, 8},
        {4, 4, 9, 5, 6},    {5, 5, 7, 5, 27},    {6, 5, 28, 6, 18},   {7, 6, 19, 7, 3},
        {8, 7, 4, 7, 18},   {9, 7, 19, 8, 16},   {10, 8, 17, 9, 7},   {11, 9, 8, 9, 17},
        {13, 9, 18, 9, 27}, {14, 9, 28, 12, 21}, {15, 10, 0, 12, 29}, {16, 2, 5, 2, 4},
        {12, 2, 19, 2, 18}, {17, 5, 28, 5, 27},
    };
    for (const Ends& e : ends) {
        SCOPED_TRACE("circuit " + std::to_string(e.circuit));
        const Cell& first = cellOf(e.circuit, 0);
        const Cell& last = cellOf(e.circuit, circuitTable[e.circuit].cellCount - 1);
        EXPECT_EQ(first.column, e.firstColumn);
        EXPECT_EQ(first.row, e.firstRow);
        EXPECT_EQ(last.column, e.lastColumn);
        EXPECT_EQ(last.row, e.lastRow);
    }
}

TEST(Catalogue, SharedStretchOfInverterAndCustomBenchmark) {
    struct Place {
        int circuit, cell, column, row;
    };
    const Place places[] = {
        // The inverter's six cells, four of them in gaps of the custom benchmark.
        {14, 0, 9, 28},
        {14, 1, 9, 29},
        {14, 2, 11, 29},
        {14, 3, 12, 17},
        {14, 4, 12, 18},
        {14, 5, 12, 21},
        // The custom benchmark on either side of each gap.
        {15, 58, 11, 28},
        {15, 59, 12, 0},
        {15, 75, 12, 16},
        {15, 76, 12, 19},
        {15, 77, 12, 20},
        {15, 78, 12, 22},
        {15, 85, 12, 29},
        // The same defect name twice, at two addresses.
        {15, 20, 10, 20},
        {15, 33, 11, 3},
    };
    for (const Place& p : places) {
        SCOPED_TRACE("circuit " + std::to_string(p.circuit) + " cell " + std::to_string(p.cell));
        EXPECT_EQ(cellOf(p.circuit, p.cell).column, p.column);
        EXPECT_EQ(cellOf(p.circuit, p.cell).row, p.row);
    }
    // Circuit 14 lists "A/vdd" before "A/Q", the reverse of NA2, so its names cannot be copied
    // from there.
    EXPECT_STREQ(cellOf(14, 2).name, "A/vdd");
    // A defect name is not a unique key within a circuit; only the cell number or the address
    // tells these two apart.
    EXPECT_STREQ(cellOf(15, 20).name, "I2/K2");
    EXPECT_STREQ(cellOf(15, 33).name, "I2/K2");
}

TEST(Catalogue, ReferenceCellIsCellZeroEverywhere) {
    for (int c = 0; c < circuitCount(); ++c) {
        // Holds in block 0x80 too, where cell 0 is last by position but still first in the cell
        // array.
        EXPECT_EQ(referenceCell(c), 0) << "circuit " << c;
    }
}

TEST(Catalogue, NumbersOutsideTheTableNameNoCircuit) {
    const struct {
        int circuit;
        bool valid;
    } cases[] = {{-1, false}, {0, true}, {17, true}, {18, false}, {1000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE("circuit " + std::to_string(c.circuit));
        EXPECT_EQ(isValidCircuit(c.circuit), c.valid);
        if (!c.valid) {
            EXPECT_EQ(referenceCell(c.circuit), -1);
            // A mask of -1 selects any defective cell, so the 0 comes from the rejected circuit
            // number and not from the mask. Number 18 is the end record itself.
            EXPECT_EQ(selectedCellCount(c.circuit, -1), 0);
        }
    }
}

TEST(Catalogue, MasksSelectTheirClasses) {
    for (int c = 0; c < circuitCount(); ++c) {
        SCOPED_TRACE("circuit " + std::to_string(c));
        const Circuit& circuit = circuitTable[c];
        for (int k = 0; k < circuit.cellCount; ++k) {
            // With all bits set the mask matches any nonzero class, yet the reference cell stays
            // out because its class is 0.
            EXPECT_EQ(isCellSelected(circuit.cells[k], -1), k != 0);
            EXPECT_EQ(isCellSelected(circuit.cells[k], 7), k != 0);
            // Bit 1 is set in class 3 (3 & 1 = 1) but not in class 2 or 4, so this mask picks out
            // the shorts to a rail.
            EXPECT_EQ(isCellSelected(circuit.cells[k], 1), circuit.cells[k].defectClass == 3);
        }
        EXPECT_EQ(selectedCellCount(c, -1), circuit.cellCount - 1);
        EXPECT_EQ(selectedCellCount(c, 7), circuit.cellCount - 1);
        EXPECT_EQ(selectedCellCount(c, 1), documentedCircuits[c].stuckAts);
        EXPECT_EQ(selectedCellCount(c, 0), 0);
    }
    EXPECT_EQ(selectedCellCount(12, 1), 0);
    EXPECT_EQ(selectedCellCount(17, 1), 0);
}

// Works only while addresses are unique within a block: findCellAt returns the first match in
// table order, so an overlap would report the earlier circuit.
TEST(Catalogue, FindCellAtRoundTripsEveryCell) {
    for (int c = 0; c < circuitCount(); ++c) {
        for (int k = 0; k < circuitTable[c].cellCount; ++k) {
            const Cell& cell = cellOf(c, k);
            int foundCircuit = -1, foundCell = -1;
            ASSERT_TRUE(
                findCellAt(circuitTable[c].block, cell.column, cell.row, &foundCircuit, &foundCell))
                << "circuit " << c << " cell " << k;
            EXPECT_EQ(foundCircuit, c);
            EXPECT_EQ(foundCell, k);
        }
    }
}

// Tries the first column and first row beyond each grid, then block values that no circuit uses.
TEST(Catalogue, FindCellAtMissesAddressesOffTheGrids) {
    const struct {
        uint8_t block, column, row;
    } misses[] = {{0x00, 13, 0}, {0x00, 0, 30}, {0x80, 6, 0},    {0x80, 0, 29},
                  {0x40, 0, 0},  {0x01, 0, 0},  {0xff, 255, 255}};
    for (const auto& miss : misses) {
        // The value -7 is no valid index, so finding it afterwards shows that a miss leaves both
        // outputs unwritten.
        int circuit = -7, cell = -7;
        // The casts in the message make the bytes print as numbers; a uint8_t would be streamed as
        // a character.
        EXPECT_FALSE(findCellAt(miss.block, miss.column, miss.row, &circuit, &cell))
            << int(miss.block) << " " << int(miss.column) << " " << int(miss.row);
        EXPECT_EQ(circuit, -7);
        EXPECT_EQ(cell, -7);
    }
}
