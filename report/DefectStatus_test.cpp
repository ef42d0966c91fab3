/*
 * Checks the status given to each defect against known cases of one circuit, using a made-up
 * report input in place of measured files. The first test compares state and vectors per defect
 * and method, the second replays the two-vector case through a separate function, and the third
 * drops one method's results.
 */
#include "DefectStatus.h"

#include "Analysis.h"
#include "Catalogue.h"

#include <gtest/gtest.h>

namespace {

// Circuit 12 (NA2 with opens), one vector, NA2_13 detected by voltage and nothing else.
ReportInput na2Opens() {
    ReportInput input;
    input.circuit = 12;
    input.cells = testedCells(12, false);
    input.inputs = {"00"};
    for (Method method : methods) {
        MethodResults results;
        // One row per tested cell, each holding a single 0 because the input has just one vector.
        results.detected.assign(input.cells.size(), {0});
        input.results[method] = results;
    }
    input.results[voltage]->detected[12] = {1}; // NA2_13
    return input;
}

// An unknown name fails the test but does not stop it: the caller goes on with defect 0.
size_t defectOf(const ReportInput& input, const char* name) {
    for (size_t d = 0; d < input.cells.size(); ++d)
        if (std::string(circuitTable[input.circuit].cells[input.cells[d]].name) == name)
            return d;
    ADD_FAILURE() << name;
    return 0;
}

TEST(DefectStatus, EachDefectIsDetectedOrSaysWhyNot) {
    const ReportInput input = na2Opens();
    const auto statuses = defectStatuses(input, ChipSetup{});
    // Stops the test here if either method is absent, as the loop below dereferences both.
    ASSERT_TRUE(statuses[voltage] && statuses[current]);
    struct Expected {
        const char* name;
        Method method;
        DefectState state;
        const char* predecessor;
        const char* vector;
    };
    const Expected cases[] = {
        {"NA2_13", voltage, DefectState::detected, "", ""},
        {"NA2_01", voltage, DefectState::detectable, "", "11"},
        // A stuck-open pull-down: 11 fails only after 00 left the output high.
        {"NA2_11", voltage, DefectState::needsPair, "00", "11"},
        {"NA2_03", voltage, DefectState::undetectable, "", ""},
        {"NA2_03", current, DefectState::detectable, "", "11"},
        {"NA2_11", current, DefectState::undetectable, "", ""},
    };
    for (const Expected& expected : cases) {
        SCOPED_TRACE(std::string(expected.name) + " by " + methodNames[expected.method]);
        const DefectStatus& status = (*statuses[expected.method])[defectOf(input, expected.name)];
        EXPECT_STREQ(stateText(status.state), stateText(expected.state));
        // The empty strings in the table also check that a state without a predecessor or vector
        // leaves those fields unset.
        EXPECT_EQ(status.predecessor, expected.predecessor);
        EXPECT_EQ(status.vector, expected.vector);
    }
}

TEST(DefectStatus, TheTwoVectorCaseIsWhatTheBoardsModelDoes) {
    // The same cell replayed as a board runs it: the pair detects, its second vector alone not.
    const int cell = 11;
    EXPECT_TRUE(replayDetects(12, cell, packedInputs({"00", "11"}), voltage, ChipSetup{}));
    EXPECT_FALSE(replayDetects(12, cell, packedInputs({"11"}), voltage, ChipSetup{}));
    // The walk steps through 00, 01, 10 and 11, then repeats 11, and current detects at no step,
    // in line with the undetectable status above.
    EXPECT_FALSE(replayDetects(12, cell, packedInputs({"00", "01", "10", "11", "11"}), current,
                               ChipSetup{}));
}

// An absent method must give an empty optional, not a list of undetected defects.
TEST(DefectStatus, AMethodNotMeasuredHasNoStatus) {
    ReportInput input = na2Opens();
    input.results[current].reset();
    const auto statuses = defectStatuses(input, ChipSetup{});
    EXPECT_TRUE(statuses[voltage]);
    EXPECT_FALSE(statuses[current]);
}

} // namespace
