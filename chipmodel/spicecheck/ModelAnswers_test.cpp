#include "ModelAnswers.h"

#include "Catalogue.h"
#include "ChipModelTestCells.h"

#include <gtest/gtest.h>

#include <sstream>

TEST(ModelAnswers, ReferenceNandAnswersItsTruthTableWithTheVoltagesBehindIt) {
    ModelParameters parameters;
    std::vector<ModelAnswer> answers =
        modelAnswers(11, referenceCell(11), parameters, {0, 1, 2, 3});
    ASSERT_EQ(answers.size(), 4u);
    for (const ModelAnswer& a : answers) {
        EXPECT_EQ(a.outputs, a.input == 3 ? 0 : 1) << int{a.input};
        EXPECT_TRUE(a.pass) << int{a.input};
        EXPECT_TRUE(a.converged);
        ASSERT_EQ(a.outputVolts.size(), 1u);
        EXPECT_EQ(a.outputVolts[0] > parameters.vdd / 2, a.outputs == 1) << int{a.input};
    }
}

TEST(ModelAnswers, AStuckOpenCellAnswersFromTheChargeItKept) {
    // NA2_11: the drain of MNA is cut off, so Q can no longer be pulled down; after A = B = 0
    // pulls it up it keeps vdd under A = B = 1 and fails no current test.
    ModelParameters parameters;
    std::vector<ModelAnswer> answers =
        modelAnswers(12, cellNamed(12, "NA2_11"), parameters, {3, 0, 3});
    EXPECT_EQ(answers[0].outputs, 0); // from power-up at 0 V
    EXPECT_EQ(answers[1].outputs, 1);
    EXPECT_EQ(answers[2].outputs, 1);
    EXPECT_TRUE(answers[2].pass);
}

TEST(ModelAnswers, FromPowerUpEachVectorForgetsTheOneBefore) {
    // CB1 K2/O2 latches at 1011 after 0000 and stays latched at 1010 (drivers of K2 and O2
    // fighting); from power-up 1011 and 1010 alone are quiet.
    ModelParameters parameters;
    const int latch = cellNamed(15, "K2/O2");
    std::vector<ModelAnswer> walked = modelAnswers(15, latch, parameters, {0x0, 0xb, 0xa});
    std::vector<ModelAnswer> fresh =
        modelAnswersFromPowerUp(15, latch, parameters, {0x0, 0xb, 0xa});
    EXPECT_FALSE(walked[1].pass);
    EXPECT_FALSE(walked[2].pass);
    EXPECT_TRUE(fresh[1].pass);
    EXPECT_TRUE(fresh[2].pass);
}

TEST(ModelAnswers, PrintedLinesCarryEveryFigure) {
    std::vector<ModelAnswer> answers = {{5, 2, false, 1.5e-3, true, {0.25, 4.75}},
                                        {0, 0, true, 0, false, {0, 0}}};
    std::ostringstream out;
    printModelAnswers(out, answers);
    EXPECT_EQ(out.str(),
              "step 0 input 5 outputs 2 pass 0 current 0.0015 converged 1 volts 0.25 4.75\n"
              "step 1 input 0 outputs 0 pass 1 current 0 converged 0 volts 0 0\n");
}
