/*
 * Checks the built-in answer table against the simulator whose results it stores. The first test
 * walks the whole catalogue and compares every tabled byte with a fresh simulator. The others
 * cover lookups outside the catalogue, the comparison of parameter sets, and the model's answers
 * under default and changed parameters.
 */
#include "AnswerTable.h"

#include "Catalogue.h"
#include "CellSimulator.h"
#include "NetlistModel.h"

#include <gtest/gtest.h>

namespace {

TEST(AnswerTable, HoldsWhatAFreshSimulatorAnswersForEveryCellThatAnswersByByte) {
    ASSERT_TRUE(answerTableParameters == ModelParameters{});
    int tabledCells = 0;
    for (int circuit = 0; circuit < circuitCount(); ++circuit) {
        for (int cell = 0; cell < circuitTable[circuit].cellCount; ++cell) {
            CellSimulator simulator(circuit, cell, ModelParameters{});
            const uint8_t* tabled = tabledAnswers(circuit, cell);
            // The table must hold a cell exactly when its answer depends on the input byte alone,
            // so a missing entry fails as much as a surplus one.
            ASSERT_EQ(tabled == nullptr, !simulator.answersByByte())
                << "circuit " << circuit << " cell " << cell;
            if (!tabled) {
                continue;
            }
            ++tabledCells;
            for (unsigned input = 0; input < (1u << circuitTable[circuit].inputCount); ++input) {
                uint8_t byte = static_cast<uint8_t>(input);
                EXPECT_EQ(tabled[input], simulator.answer(byte, true))
                    << "circuit " << circuit << " cell " << cell << " input " << input;
                // With BiCM off, bit 0 always reads as pass (1), while the other bits stay as
                // tabled.
                EXPECT_EQ(tabled[input] | 1, simulator.answer(byte, false));
            }
        }
    }
    // Without this, a table that held no cells could pass by skipping every comparison.
    EXPECT_GT(tabledCells, 0);
}

TEST(AnswerTable, HoldsNothingOutsideTheCatalogue) {
    EXPECT_EQ(tabledAnswers(-1, 0), nullptr);
    EXPECT_EQ(tabledAnswers(circuitCount(), 0), nullptr);
    EXPECT_EQ(tabledAnswers(11, -1), nullptr);
    EXPECT_EQ(tabledAnswers(11, circuitTable[11].cellCount), nullptr);
}

TEST(AnswerTable, AnyChangedParameterMakesADifferentSet) {
    for (const ModelParameterInfo& entry : modelParameterTable()) {
        ModelParameters changed;
        // Relies on no flag being off by default and no number defaulting to 0.123456; otherwise
        // the set would not change.
        ASSERT_TRUE(setModelParameter(changed, entry.name, entry.flag ? "0" : "0.123456"))
            << entry.name;
        EXPECT_FALSE(changed == answerTableParameters) << entry.name;
    }
}

TEST(AnswerTable, TheModelAnswersAsTheTableAndSolvesUnderOtherParameters) {
    const Circuit& na2 = circuitTable[11];
    const Cell& shortAB = na2.cells[1]; // inputs A and B bridged: fails on A != B
    auto ask = [&](const ModelParameters& parameters, uint8_t input, bool bicmOn) {
        return makeNetlistModel(parameters)
            ->answer(na2.block, shortAB.column, shortAB.row, input, bicmOn);
    };
    ASSERT_NE(tabledAnswers(11, 1), nullptr);
    // Bits above the circuit's inputs are not read; BiCM off reads pass.
    EXPECT_EQ(ask(ModelParameters{}, 0x1, true), tabledAnswers(11, 1)[1]);
    // 0xfd is 11111101 in binary; its low two bits are 01, so it selects entry 1.
    EXPECT_EQ(ask(ModelParameters{}, 0xfd, true), tabledAnswers(11, 1)[1]);
    EXPECT_EQ(ask(ModelParameters{}, 0x1, false), tabledAnswers(11, 1)[1] | 1);
    EXPECT_EQ(tabledAnswers(11, 1)[1] & 1, 0);

    // A bridge too weak to draw the threshold passes: the table was not consulted.
    ModelParameters weakBridge;
    weakBridge.bridgeResistance = 1e8;
    CellSimulator solved(11, 1, weakBridge);
    EXPECT_EQ(ask(weakBridge, 0x1, true), solved.answer(0x1, true));
    EXPECT_EQ(ask(weakBridge, 0x1, true) & 1, 1);
}

} // namespace
