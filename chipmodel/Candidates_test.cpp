#include "Candidates.h"

#include "Catalogue.h"
#include "CellSimulator.h"
#include "CircuitNetlists.h"

#include <gtest/gtest.h>

#include <set>

namespace {

int signalNetCount(int circuit) {
    return static_cast<int>(referenceNetlist(circuit, {}).nets.size()) - 2;
}

TEST(Candidates, EveryCatalogueDefectIsACandidate) {
    for (int circuit = 0; circuit < circuitCount(); ++circuit) {
        const std::vector<Candidate> candidates = candidateDefects(circuit);
        const Circuit& record = circuitTable[circuit];
        for (int cell = 1; cell < record.cellCount; ++cell) {
            const int k = findCandidate(circuit, candidates, record.cells[cell].name);
            ASSERT_GE(k, 0) << circuit << " " << record.cells[cell].name;
            const Candidate& found = candidates[static_cast<size_t>(k)];
            EXPECT_EQ(found.defectClass, record.cells[cell].defectClass) << found.name;
            EXPECT_NE(std::find(found.catalogueCells.begin(), found.catalogueCells.end(), cell),
                      found.catalogueCells.end());
            // The first cell with this defect lends the candidate its name.
            if (found.catalogueCell == cell) {
                EXPECT_EQ(found.name, record.cells[cell].name);
            } else {
                EXPECT_LT(found.catalogueCell, cell) << record.cells[cell].name;
            }
        }
    }
}

TEST(Candidates, ANameThatBuildsNoCandidateIsFoundNowhere) {
    const std::vector<Candidate> candidates = candidateDefects(11);
    EXPECT_EQ(findCandidate(11, candidates, "A/nosuchnet"), -1);
    EXPECT_EQ(findCandidate(11, candidates, ""), -1);
    EXPECT_GE(findCandidate(11, candidates, "B/A"), 0); // the same short either way round
}

TEST(Candidates, OnlyShortsOverSeveralNetsComeFromTheCatalogueAlone) {
    // A pair, a net to a rail or an open that the catalogue has but the enumeration missed
    // would show up here as a catalogue-only candidate.
    for (int circuit = 0; circuit < circuitCount(); ++circuit) {
        const Netlist reference = referenceNetlist(circuit, {});
        for (const Candidate& candidate : candidateDefects(circuit)) {
            if (!candidate.catalogueOnly) {
                continue;
            }
            const Defect defect = parseDefect(circuit, candidate.name.c_str(), reference);
            const size_t nets = defect.nets.size() + (defect.kind == DefectKind::railTie ? 1 : 0);
            EXPECT_GT(nets, 2u) << circuit << " " << candidate.name;
        }
    }
}

TEST(Candidates, EachIsBuiltAndNamedOnce) {
    for (int circuit = 0; circuit < circuitCount(); ++circuit) {
        const Netlist reference = referenceNetlist(circuit, {});
        std::set<std::string> names;
        std::vector<Defect> defects;
        for (const Candidate& candidate : candidateDefects(circuit)) {
            EXPECT_TRUE(names.insert(candidate.name).second) << candidate.name;
            EXPECT_NO_THROW(buildDefectNetlist(circuit, candidate.name.c_str(), {}))
                << candidate.name;
            const Defect defect = parseDefect(circuit, candidate.name.c_str(), reference);
            for (const Defect& other : defects) {
                EXPECT_FALSE(sameDefect(defect, other)) << candidate.name;
            }
            defects.push_back(defect);
        }
    }
}

TEST(Candidates, CountsFollowTheNetlists) {
    struct Case {
        int circuit;
        size_t enumerated; // before the catalogue's own
    };
    // Shorts: n(n-1)/2 pairs and 2n rail ties of n signal nets. Circuit 12: the 13 NAND opens;
    // circuit 17: 13 per gate and the 17 cuts between gates, less each gate's two cut input
    // lines, which are cuts between gates too.
    const int nand = signalNetCount(11);
    const int c17 = signalNetCount(16);
    const Case cases[] = {
        {11, size_t(nand * (nand - 1) / 2 + 2 * nand)},
        {16, size_t(c17 * (c17 - 1) / 2 + 2 * c17)},
        {12, 13},
        {17, 6 * 13 + 17 - 6 * 2},
    };
    for (const Case& c : cases) {
        size_t enumerated = 0;
        for (const Candidate& candidate : candidateDefects(c.circuit)) {
            enumerated += candidate.catalogueOnly ? 0 : 1;
        }
        EXPECT_EQ(enumerated, c.enumerated) << c.circuit;
    }
}

TEST(Candidates, ACandidateAnswersAsTheCatalogueCellWithItsDefect) {
    // The same cell whichever way it is built: the diagnosis and the board agree.
    struct Case {
        int circuit, cell;
        std::vector<uint8_t> inputs;
    };
    const Case cases[] = {
        {11, 3, {0, 1, 2, 3}}, {12, 5, {3, 1, 3, 0, 2, 3}}, {17, 20, {31, 0, 5, 17, 31}}};
    for (const Case& c : cases) {
        CellSimulator catalogued(c.circuit, c.cell, {});
        CellSimulator built(
            buildDefectNetlist(c.circuit, circuitTable[c.circuit].cells[c.cell].name, {}), {});
        for (uint8_t input : c.inputs) {
            EXPECT_EQ(catalogued.answer(input, true), built.answer(input, true))
                << c.circuit << " " << c.cell << " " << int(input);
        }
    }
}

} // namespace
