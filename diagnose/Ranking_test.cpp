/*
 * Checks the dictionary, the ranking and the choice of vectors against cells simulated directly.
 * Runs made from a known catalogue cell are turned into a dictionary and ranked, and the result is
 * compared with separate simulations or with the known cell. In a simulated answer the pass bit is
 * bit 0 and the outputs lie above it, hence the shifts by one.
 */
#include "Dictionary.h"
#include "NextVectors.h"
#include "Ranking.h"

#include "Catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

// All input bytes of the circuit in rising order: 0 to 3 for two inputs. Order matters to cells
// that remember the vector before.
std::vector<uint8_t> exhaustive(int circuit) {
    std::vector<uint8_t> inputs;
    for (unsigned v = 0; v < (1u << circuitTable[circuit].inputCount); ++v) {
        inputs.push_back(static_cast<uint8_t>(v));
    }
    return inputs;
}


TEST(Ranking, ClassesAreThoseABruteForceComparisonFinds) {
    // Every candidate simulated on its own from its name, every pair compared by what a
    // voltage and a current run would show: the classes must be exactly the groups of alike.
#if defined(__SANITIZE_ADDRESS__)
    // Under the sanitizers the solver is ten times slower; the small circuits show the same.
    const std::vector<int> circuits = {11, 12};
#else
    const std::vector<int> circuits = {11, 12, 15, 16};
#endif
    for (int circuit : circuits) {
        const std::vector<uint8_t> inputs = exhaustive(circuit);
        const std::vector<ObservedRun> runs = catalogueCellRuns(circuit, 1, inputs);
        const Dictionary dictionary = buildDictionary(circuit, {}, runs);
        const std::vector<RankedClass> classes = rankClasses(dictionary, runs);
        // Turns the classes round into a class number per entry, so that pairs of entries can be
        // compared below.
        std::vector<int> classOf(dictionary.entries.size(), -1);
        size_t members = 0;
        for (size_t k = 0; k < classes.size(); ++k) {
            for (int e : classes[k].entries) {
                classOf[static_cast<size_t>(e)] = static_cast<int>(k);
                ++members;
            }
        }
        // An entry left out, or put in two classes, would change this count.
        ASSERT_EQ(members, dictionary.entries.size());
        const std::vector<uint8_t> good = simulateCell(circuit, nullptr, {}, inputs);
        std::vector<std::vector<uint8_t>> shown; // per entry: outputs-differ and pass-differ bits
        for (const DictionaryEntry& entry : dictionary.entries) {
            const std::vector<uint8_t> answers = simulateCell(
                circuit, entry.name == "none" ? nullptr : entry.name.c_str(), {}, inputs);
            std::vector<uint8_t> marks;
            for (size_t v = 0; v < inputs.size(); ++v) {
                // Bit 1 says that some output differs, not which: against a good answer of 0b000,
                // both 0b010 and 0b100 give 2. Bit 0 says that the pass bit differs.
                marks.push_back(static_cast<uint8_t>(((answers[v] >> 1) != (good[v] >> 1) ? 2 : 0) |
                                                     ((answers[v] & 1) != (good[v] & 1) ? 1 : 0)));
            }
            shown.push_back(marks);
        }
        for (size_t a = 0; a < shown.size(); ++a) {
            for (size_t b = a + 1; b < shown.size(); ++b) {
                // Checked in both directions: entries that look alike must share a class, and
                // entries that differ must not.
                EXPECT_EQ(shown[a] == shown[b], classOf[a] == classOf[b])
                    << circuit << ": " << dictionary.entries[a].name << " "
                    << dictionary.entries[b].name;
            }
        }
        for (size_t k = 1; k < classes.size(); ++k) {
            EXPECT_LE(classes[k - 1].disagreements, classes[k].disagreements);
        }
    }
}

// Compares two dictionaries of the same two runs: one where each run starts afresh and one where
// the second run goes on from the state the first left.
TEST(Ranking, OnOneBoardTheRunsFollowOneAnother) {
    // A stuck-open's answer to the second run's first vector depends on the first run's last.
    const int circuit = 12;
    ObservedRun first, second;
    first.form = second.form = RunForm::outputs;
    first.inputs = {3, 1};
    second.inputs = {2, 3};
    first.observed = {0, 0};
    second.observed = {0, 0};
    const Dictionary fresh = buildDictionary(circuit, {}, {first, second});
    const Dictionary carried = buildDictionary(circuit, {}, {first, second}, true);
    size_t differing = 0;
    for (size_t e = 0; e < carried.entries.size(); ++e) {
        differing += carried.predicted[e][1] != fresh.predicted[e][1] ? 1 : 0;
        // Entry 0 is the defect-free cell, which simulateCell takes as a null name.
        const char* name = e == 0 ? nullptr : carried.entries[e].name.c_str();
        const std::vector<uint8_t> all =
            simulateCell(circuit, name, {}, std::vector<uint8_t>{3, 1, 2, 3});
        // In the joined sequence 3, 1, 2, 3 the second run's vectors are at places 2 and 3, so
        // those answers must match the carried prediction.
        EXPECT_EQ(carried.predicted[e][1],
                  (std::vector<uint8_t>{uint8_t(all[2] >> 1), uint8_t(all[3] >> 1)}));
        const std::vector<uint8_t> alone = simulateCell(circuit, name, {}, second.inputs);
        EXPECT_EQ(fresh.predicted[e][1],
                  (std::vector<uint8_t>{uint8_t(alone[0] >> 1), uint8_t(alone[1] >> 1)}));
    }
    // Without this the test would also pass if carrying the state over had no effect at all.
    EXPECT_GT(differing, 0u); // some open remembers the first run
}

TEST(Ranking, TheCellsOwnDefectIsInTheFirstClass) {
    const int circuit = 12;
    // Starts at 1, since cell 0 is the reference cell and has no name to look for.
    for (int cell = 1; cell < circuitTable[circuit].cellCount; ++cell) {
        const std::vector<ObservedRun> runs = catalogueCellRuns(circuit, cell, exhaustive(circuit));
        const Dictionary dictionary = buildDictionary(circuit, {}, runs);
        const std::vector<RankedClass> classes = rankClasses(dictionary, runs);
        // The runs come from the cell itself, so its own entry predicts them without a miss and
        // the best class must have 0 disagreements.
        ASSERT_EQ(classes.front().disagreements, 0);
        const std::string name = circuitTable[circuit].cells[cell].name;
        EXPECT_TRUE(std::any_of(
            classes.front().entries.begin(), classes.front().entries.end(),
            [&](int e) { return dictionary.entries[static_cast<size_t>(e)].name == name; }))
            << name;
    }
}

// Two wrong output verdicts count as 2, while a mark is one observation and counts 1 at most.
TEST(Ranking, DisagreementsCountEachOutputVerdict) {
    ObservedRun verdicts;
    verdicts.form = RunForm::verdicts;
    EXPECT_EQ(disagreementsAt(verdicts, 0b11, 0b00), 2);
    ObservedRun marks;
    marks.form = RunForm::marks;
    EXPECT_EQ(disagreementsAt(marks, 1, 0), 1);
    EXPECT_EQ(disagreementsAt(marks, 1, 1), 0);
}

TEST(NextVectors, TheChosenVectorsSplitWhatTheyCan) {
    // A stuck-at-1 and a stuck-at-0 output answer every vector differently; one vector does.
    const std::vector<const char*> names = {"Q/vdd", "Q/gnd"};
    const std::vector<uint8_t> chosen = chooseNextVectors(11, names, {}, 4);
    // Two candidates in one class cost 2 * 2 = 4. One vector that parts them brings the cost to 1
    // + 1 = 2, the number of names, and the loop stops well below the limit of 4.
    EXPECT_EQ(chosen.size(), 1u);
    // The defect-free cell against itself: nothing to split, nothing chosen.
    EXPECT_TRUE(chooseNextVectors(11, {nullptr}, {}, 4).empty());
    // Two inputs give two digits per line, so 0 is written "00" and 3 "11".
    EXPECT_EQ(nextVectorsFile(11, {0, 3}), ".VECTORS 2\n\n.PATTERNS\n\n00\n11\n");
}

} // namespace
