#include "CircuitFunction.h"
#include "FunctionalModel.h"

#include "Catalogue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Output bits for inputs 0, 1, 2, ... (A = bit 0), one character per input, '1' for Y0 set.
std::string singleOutputTable(int circuit) {
    const int inputs = circuitTable[circuit].inputCount;
    std::string table;
    for (int input = 0; input < (1 << inputs); ++input) {
        uint8_t outputs = 0;
        EXPECT_TRUE(faultFreeOutputs(circuit, uint8_t(input), &outputs));
        table += char('0' + (outputs & 1));
    }
    return table;
}

TEST(CircuitFunction, SingleOutputCircuitsFollowTheirDescriptions) {
    struct Case {
        int circuit;
        const char* table;
    };
    const Case cases[] = {
        {0, "1000000000000000"}, // NOT( NAND( NOR(A,B), NOR(C,D) ) )
        {1, "1111100010001000"}, // NAND( OR(A,B), OR(C,D) )
        {2, "1111111111111000"}, // NAND( OR(A,B), C,D )
        {3, "1110111011100000"}, // NOR( AND(A,B), AND(C,D) )
        {4, "1110000000000000"}, // NOR( AND(A,B), C, D )
        {5, "1111111111111110"}, // NAND( A, B, C, D )
        {6, "1000000000000000"}, // NOR( A, B, C, D )
        {7, "10000000"},         // NOR( A, B, C )
        {8, "11111110"},         // NAND( A, B, C )
        {9, "0110"},             // XOR( A, B )
        {10, "1001"},            // XNOR( A, B )
        {11, "1110"},            // NAND( A, B )
        {12, "1110"},            // NAND( A, B ) /w opens
        {13, "1000"},            // NOR( A, B )
        {14, "10"},              // NOT( A )
    };
    for (const Case& c : cases) {
        EXPECT_EQ(singleOutputTable(c.circuit), c.table) << circuitTable[c.circuit].description;
    }
}

TEST(CircuitFunction, Cb1MatchesItsTruthTable) {
    // docs/cb1.md, inputs 0x00 to 0x0f: Y1 Y0 as output bits 1 and 0.
    const uint8_t expected[16] = {0, 0, 2, 2, 0, 2, 2, 3, 0, 2, 2, 2, 2, 3, 3, 3};
    for (int input = 0; input < 16; ++input) {
        uint8_t outputs = 0xff;
        ASSERT_TRUE(faultFreeOutputs(15, uint8_t(input), &outputs));
        EXPECT_EQ(outputs, expected[input]) << "input " << input;
    }
}

TEST(CircuitFunction, C17IsIscasC17WithItsInputMapping) {
    for (int circuit : {16, 17}) {
        for (int input = 0; input < 32; ++input) {
            // c17 inputs 1, 2, 3, 6, 7 are A..E.
            const bool g1 = input & 1, g2 = input & 2, g3 = input & 4, g6 = input & 8,
                       g7 = input & 16;
            const bool g10 = !(g1 && g3), g11 = !(g3 && g6), g16 = !(g2 && g11), g19 = !(g11 && g7);
            const bool g22 = !(g10 && g16), g23 = !(g16 && g19);
            uint8_t outputs = 0xff;
            ASSERT_TRUE(faultFreeOutputs(circuit, uint8_t(input), &outputs));
            EXPECT_EQ(outputs, g22 | (g23 << 1)) << "input " << input;
        }
    }
}

TEST(CircuitFunction, RefusesNumbersThatNameNoCircuit) {
    uint8_t outputs = 0;
    EXPECT_FALSE(faultFreeOutputs(-1, 0, &outputs));
    EXPECT_FALSE(faultFreeOutputs(circuitCount(), 0, &outputs));
}

TEST(FunctionalModel, EveryCellAnswersItsCircuitWithPassBitSet) {
    FunctionalModel model;
    for (int circuit = 0; circuit < circuitCount(); ++circuit) {
        const Circuit& entry = circuitTable[circuit];
        for (int cell = 0; cell < entry.cellCount; ++cell) {
            for (int input = 0; input < (1 << entry.inputCount); ++input) {
                uint8_t outputs = 0;
                faultFreeOutputs(circuit, uint8_t(input), &outputs);
                const Cell& place = entry.cells[cell];
                ASSERT_EQ(model.answer(entry.block, place.column, place.row, uint8_t(input), true),
                          uint8_t(outputs << 1 | 1))
                    << "circuit " << circuit << " cell " << cell;
            }
        }
    }
    EXPECT_EQ(model.answer(0x00, 200, 200, 3, true), 0x01) << "no cell at this address";
    EXPECT_EQ(model.answer(0x80, 9, 8, 3, false), 0x01) << "9, 8 holds a cell only in block 0x00";
    EXPECT_EQ(model.answer(0x00, 9, 8, 3, false), 0x01);
    EXPECT_EQ(model.answer(0x00, 9, 8, 2, false), 0x03);
}

} // namespace
