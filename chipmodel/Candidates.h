// The candidate defects of a circuit: every single defect the chip model can build on the
// circuit's reference netlist, each named as the catalogue names defects so that parseDefect
// builds it. Diagnosis simulates them all; mystery boards draw from them.
#pragma once

#include "CellNetlist.h"
#include "ModelParameters.h"

#include <cstdint>
#include <string>
#include <vector>

struct Candidate {
    std::string name;    // as parseDefect reads it ("A/B", "n2/gnd", "NA2_04", "C17#03_CxBI0&AI1")
    uint8_t defectClass; // as the catalogue classes its cells (DefectClassBit)
    int catalogueCell;   // the first cell of the circuit that carries this defect, or -1
    // True for a catalogue defect the enumeration does not make: a short over three or more
    // nets, or several nets to a rail, as the chip's layout has them.
    bool catalogueOnly;
    std::vector<int> catalogueCells = {}; // every cell carrying it, in cell order
};

// In order: every pair of signal nets bridged, every signal net to gnd and to vdd, every open
// the model can name (circuits 12 and 17: the NAND opens of each gate, and in C17 every cut of
// a net from some of its loads), then the catalogue's own defects that are none of these.
// A defect that two names build is listed once (a NAND's cut input line is a cut of its net).
// Where a catalogue cell carries the same defect, the candidate takes the name of the first.
// Circuits whose cells are opens have open candidates only, the others shorts only: that is
// what parseDefect can name in each. Throws std::out_of_range for a circuit that does not exist.
std::vector<Candidate> candidateDefects(int circuit, const ModelParameters& parameters = {});

// True when both build the same cell: the same kind, nets (in any order), rail and cut.
bool sameDefect(const Defect& a, const Defect& b);

// The candidate that `name` builds (by any of its names), or -1 for a name that builds none.
int findCandidate(int circuit, const std::vector<Candidate>& candidates, const std::string& name,
                  const ModelParameters& parameters = {});
