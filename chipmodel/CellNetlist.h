// One cell of the chip as the model simulates it: its circuit's reference netlist with the
// cell's built-in defect, read from the cell's name in the catalogue.
#pragma once

#include "ModelParameters.h"
#include "Netlist.h"

#include <string>
#include <vector>

enum class DefectKind : uint8_t { none, bridge, railTie, open };

struct Defect {
    DefectKind kind = DefectKind::none;
    std::vector<int> nets;        // bridge and railTie: the named signal nets
    int rail = -1;                // railTie: gndNet or vddNet
    std::vector<TerminalRef> cut; // open: terminals detached together onto the net "cut"
    bool gateStub = false;        // open: the cut-off part is one transistor's gate stub
    std::string site;             // open: which connection breaks
};

struct Resistor {
    int a;
    int b;
    double ohms;
    std::string role;
};

// A floating gate stub: its level is a capacitive divider of its transistor's drain, source
// and bulk.
struct GateStub {
    int net;
    int transistor;
};

struct CellNetlist {
    int circuit = 0;
    int cell = 0;
    Netlist netlist; // with the defect applied: detached terminals sit on the net "cut"
    Defect defect;
    std::vector<Resistor> bridges; // class 2 shorts and class 3 rail shorts
    std::vector<bool> cutLine;     // per net: a cut-off line with only gates and readers on
                                   // it, coupled to the substrate: 0 V
    std::vector<GateStub> stubs;   // floating gate stubs
    std::vector<int> capacitance;  // per net: transistor terminals and readers on it
    // Some node can be left without a DC path (a detached diffusion, or an output a gate stub
    // cannot hold), so answers depend on the vectors before.
    bool sequential = false;
};

// The defect a cell's name stands for. Throws std::invalid_argument for a name that does not
// fit its circuit's netlist.
Defect parseDefect(int circuit, const char* name, const Netlist& reference);

// The cell as simulated. Throws std::out_of_range for a circuit or cell that does not exist.
CellNetlist buildCellNetlist(int circuit, int cell, const ModelParameters& parameters);

// A cell of the circuit with the named defect (null: none) in place of a catalogue cell's, as
// diagnosis and mystery boards simulate it; its cell number is -1. Throws as parseDefect does.
CellNetlist buildDefectNetlist(int circuit, const char* defectName,
                               const ModelParameters& parameters);
