#include "NetlistModel.h"

#include "Catalogue.h"

#include <gtest/gtest.h>

namespace {

struct Address {
    uint8_t block, column, row;
};

Address addressOf(int circuit, int cell) {
    const Circuit& c = circuitTable[circuit];
    return {c.block, c.cells[cell].column, c.cells[cell].row};
}

uint8_t ask(NetlistModel& model, Address at, uint8_t input, bool bicmOn = true) {
    return model.answer(at.block, at.column, at.row, input, bicmOn);
}

TEST(NetlistModel, AnswersEachCellAtItsAddress) {
    auto model = makeNetlistModel(ModelParameters{});
    // NA2 reference: NAND, pass. Its cell A/gnd: stuck at 1, failing when A = 1.
    for (uint8_t input = 0; input < 4; ++input) {
        uint8_t nand = (input == 3 ? 0 : 1);
        EXPECT_EQ(ask(*model, addressOf(11, 0), input), (nand << 1) | 1);
        EXPECT_EQ(ask(*model, addressOf(11, 2), input), (1 << 1) | (input & 1 ? 0 : 1));
    }
    // C17 in block 0x80: reference, outputs Y1 and Y2 of c17 for input 0 are both 0.
    EXPECT_EQ(ask(*model, addressOf(16, 0), 0x00), 0x01);
}

TEST(NetlistModel, AnEmptyAddressAnswersPassAndLowOutputs) {
    auto model = makeNetlistModel(ModelParameters{});
    EXPECT_EQ(model->answer(0x80, 6, 0, 0x1f, true), 1);
    EXPECT_EQ(model->answer(0x40, 0, 0, 0x00, true), 1);
}

TEST(NetlistModel, EachCellKeepsItsOwnCharge) {
    auto model = makeNetlistModel(ModelParameters{});
    Address pmosOpen = addressOf(12, 7);  // NA2_07
    Address nmosOpen = addressOf(12, 11); // NA2_11
    ask(*model, pmosOpen, 0x3);           // Q of NA2_07 to 0
    ask(*model, nmosOpen, 0x0);           // Q of NA2_11 to 1
    // The vectors sent to one cell do not touch the other's state, across exchanges.
    EXPECT_EQ(ask(*model, pmosOpen, 0x2) >> 1, 0);
    EXPECT_EQ(ask(*model, nmosOpen, 0x3) >> 1, 1);
}

TEST(NetlistModel, BicmOffReadsPass) {
    auto model = makeNetlistModel(ModelParameters{});
    EXPECT_EQ(ask(*model, addressOf(11, 2), 0x1, false), 0x03);
}

TEST(NetlistModel, ParametersChangeTheAnswers) {
    // With a threshold above the current of the shorted NA2 inputs, A/B passes.
    ModelParameters parameters;
    ASSERT_TRUE(setModelParameter(parameters, "currentThreshold", "1"));
    auto model = makeNetlistModel(parameters);
    EXPECT_EQ(ask(*model, addressOf(11, 1), 0x1) & 1, 1);
    ModelParameters driver;
    ASSERT_TRUE(setModelParameter(driver, "inputDriverResistance", "75"));
    EXPECT_DOUBLE_EQ(driver.inputDriverResistance, 75);
}

TEST(NetlistModel, ParametersOutOfRangeAreRefused) {
    const char* names[] = {
        "vdd",    "bridgeResistance", "currentThreshold", "nmosKp",
        "pmosKp", "nmosWOverL",       "pmosWOverL",       "inputDriverResistance"};
    for (const char* name : names) {
        ModelParameters parameters;
        ASSERT_TRUE(setModelParameter(parameters, name, "0")) << name;
        EXPECT_NE(modelParameterError(parameters).find(name), std::string::npos);
        EXPECT_THROW(makeNetlistModel(parameters), std::invalid_argument) << name;
    }
    ModelParameters negative;
    ASSERT_TRUE(setModelParameter(negative, "nmosLambda", "-0.1"));
    EXPECT_THROW(makeNetlistModel(negative), std::invalid_argument);
    EXPECT_EQ(modelParameterError(ModelParameters{}), "");
}

} // namespace
