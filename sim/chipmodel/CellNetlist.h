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
    double floatingFraction = 0;  // open: level of a part left with only gates and readers
    std::string site;             // open: which connection breaks
};

struct Resistor {
    int a;
    int b;
    double ohms;
    std::string role;
};

struct CellNetlist {
    int circuit = 0;
    int cell = 0;
    Netlist netlist; // with the defect applied: detached terminals sit on the net "cut"
    Defect defect;
    std::vector<Resistor> bridges;
    std::vector<int> tiedTo;           // per net: -1, or the rail it is tied to
    std::vector<double> fixedFraction; // per net: level (fraction of vdd) of a net with
                                       // only gates and readers on it; -1 otherwise
    std::vector<int> capacitance;      // per net: transistor terminals and readers on it
    bool sequential = false;           // some diffusion can be left without a DC path
};

// The defect a cell's name stands for. Throws std::invalid_argument for a name that does not
// fit its circuit's netlist.
Defect parseDefect(int circuit, const char* name, const Netlist& reference);

// The cell as simulated. Throws std::out_of_range for a circuit or cell that does not exist.
CellNetlist buildCellNetlist(int circuit, int cell, const ModelParameters& parameters);
