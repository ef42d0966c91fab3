#include "Analysis.h"

#include "Catalogue.h"

#include <gtest/gtest.h>

namespace {

// Circuit 11 ("NA2"): cells 1 to 9 are A/B, A/gnd, A/Q, A/vdd, B/gnd, B/Q, B/vdd, Q/gnd, Q/vdd;
// the shorts are A/B, A/Q and B/Q. Four vectors; rows are defects, columns vectors.
ReportInput fixture() {
    ReportInput input;
    input.circuit = 11;
    input.cells = testedCells(11, false);
    input.inputs = {"00", "01", "10", "11"};
    MethodResults byVoltage, byCurrent;
    byVoltage.detected = {
        {0, 0, 0, 0}, // A/B: current only
        {0, 0, 0, 1}, // A/gnd: both
        {0, 0, 0, 0}, // A/Q: neither
        {0, 0, 1, 0}, // A/vdd: voltage only
        {0, 0, 0, 1}, // B/gnd: voltage only
        {0, 0, 0, 0}, // B/Q: current only
        {0, 1, 0, 0}, // B/vdd: both
        {0, 0, 0, 0}, // Q/gnd: current only
        {1, 1, 1, 0}, // Q/vdd: both
    };
    byCurrent.detected = {
        {0, 1, 1, 0}, {0, 0, 0, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},
        {0, 0, 0, 1}, {1, 1, 0, 0}, {1, 1, 1, 0}, {0, 0, 0, 1},
    };
    input.results[voltage] = byVoltage;
    input.results[current] = byCurrent;
    return input;
}

TEST(Analysis, SplitsDefectsFourWaysOverallAndPerClass) {
    const Analysis analysis = analyse(fixture());
    EXPECT_EQ(analysis.summary.voltageOnly, 2);
    EXPECT_EQ(analysis.summary.currentOnly, 3);
    EXPECT_EQ(analysis.summary.both, 3);
    EXPECT_EQ(analysis.summary.neither, 1);
    ASSERT_EQ(analysis.classes.size(), 2u);
    EXPECT_EQ(analysis.classes[0].label, "stuck-at");
    EXPECT_EQ(analysis.classes[1].label, "short");
    const Split& stuckAt = analysis.classes[0].split;
    EXPECT_EQ((std::array{stuckAt.voltageOnly, stuckAt.currentOnly, stuckAt.both, stuckAt.neither}),
              (std::array{2, 1, 3, 0}));
    const Split& shorts = analysis.classes[1].split;
    EXPECT_EQ((std::array{shorts.voltageOnly, shorts.currentOnly, shorts.both, shorts.neither}),
              (std::array{0, 2, 0, 1}));
}

TEST(Analysis, CurvesCountFirstDetectionsPerMethodAndByEither) {
    const Analysis analysis = analyse(fixture());
    // Voltage firsts: Q/vdd at 0, B/vdd at 1, A/vdd at 2, A/gnd and B/gnd at 3.
    EXPECT_EQ(analysis.curves[voltage], (std::vector{1, 2, 3, 5}));
    // Current firsts: B/vdd, Q/gnd at 0; A/B at 1; A/gnd, B/Q, Q/vdd at 3.
    EXPECT_EQ(analysis.curves[current], (std::vector{2, 3, 3, 6}));
    // Either: Q/vdd, B/vdd, Q/gnd at 0; A/B at 1; A/vdd at 2; A/gnd, B/gnd, B/Q at 3.
    EXPECT_EQ(analysis.eitherCurve, (std::vector{3, 4, 5, 8}));
}

TEST(Analysis, VectorRowsCountDetectionsAndNewOnes) {
    const Analysis analysis = analyse(fixture());
    EXPECT_EQ(analysis.vectors[0].detects, (std::array{1, 2}));
    EXPECT_EQ(analysis.vectors[0].fresh, (std::array{1, 2}));
    EXPECT_EQ(analysis.vectors[3].detects, (std::array{2, 3}));
    EXPECT_EQ(analysis.vectors[3].fresh, (std::array{2, 3}));
    EXPECT_EQ(analysis.vectors[2].detects, (std::array{2, 2}));
    EXPECT_EQ(analysis.vectors[2].fresh, (std::array{1, 0}));
    EXPECT_EQ(analysis.defects[current][7].first, 0);
    EXPECT_EQ(analysis.defects[current][7].vectors, 3);
    EXPECT_EQ(analysis.defects[voltage][2].first, -1);
}

TEST(Analysis, AMissingMethodDetectsNothing) {
    ReportInput input = fixture();
    input.results[current].reset();
    const Analysis analysis = analyse(input);
    EXPECT_EQ(analysis.summary.currentOnly, 0);
    EXPECT_EQ(analysis.summary.both, 0);
    EXPECT_EQ(analysis.summary.voltageOnly, 5);
    EXPECT_EQ(analysis.summary.neither, 4);
    EXPECT_EQ(analysis.eitherCurve, analysis.curves[voltage]);
}

TEST(Analysis, ClassesAsTheCatalogueDerivesThem) {
    EXPECT_STREQ(classLabel(3), "stuck-at");
    EXPECT_STREQ(classLabel(2), "short");
    EXPECT_STREQ(classLabel(4), "open");
    EXPECT_STREQ(classLabel(0), "reference");
}

TEST(Analysis, NoDefectsNoVectors) {
    ReportInput input;
    input.circuit = 12;
    input.saf = true;
    input.cells = testedCells(12, true);
    input.results[voltage] = MethodResults{};
    const Analysis analysis = analyse(input);
    EXPECT_EQ(analysis.defectCount, 0);
    EXPECT_TRUE(analysis.classes.empty());
    EXPECT_EQ(analysis.summary.total(), 0);
}

} // namespace
