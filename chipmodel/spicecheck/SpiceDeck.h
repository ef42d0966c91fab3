// ngspice decks of one cell as the chip model simulates it: the same netlist with its defect,
// the model's level-1 parameters, bridge resistance, rails, input drivers and read-out.
#pragma once

#include "CellNetlist.h"
#include "ModelParameters.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// The deck's timing; a field left at 0 takes the model's: the parameters' dwellTime and
// inputEdgeTime, and the model's capacitance per terminal. Setting one apart from the model
// is for studies; the comparison leaves them all at 0.
struct TransientTiming {
    double stepTime = 0;        // seconds each vector is applied
    double edgeTime = 0;        // rise and fall time of an input driver
    double unitCapacitance = 0; // farads per transistor terminal or reader on a net
};

// The timing with every field at 0 replaced by the model's.
TransientTiming resolvedTiming(const TransientTiming& timing, const ModelParameters& parameters);

// Sets one timing field by its name. False for an unknown name or a value that is not a
// positive number.
bool setTransientTiming(TransientTiming& timing, const std::string& name, const std::string& value);

// SPICE node of a net: "0" for gnd, "vdd", or a name made from the net's number and name.
// A net tied to a rail is that rail's node.
std::string spiceNode(const CellNetlist& cell, int net);

// One DC operating point per vector, each from scratch. After the one of vector i the deck
// prints y0_i, y1_i, ... (output voltages) and supply_i (amperes drawn from vdd, input drivers
// included), one "name = value" line each.
void writeDcDeck(std::ostream& out, const CellNetlist& cell, const ModelParameters& parameters,
                 const std::vector<uint8_t>& vectors);

// One transient from power-up (every node at 0 V) through the sequence, each vector held for
// the step time. Writes "tran.data" in ngspice's working directory: per row the time, y0, y1,
// ... and supply, sampled at the end of each step (row k + 1 ends vector k).
void writeTransientDeck(std::ostream& out, const CellNetlist& cell,
                        const ModelParameters& parameters, const std::vector<uint8_t>& sequence,
                        const TransientTiming& timing);
