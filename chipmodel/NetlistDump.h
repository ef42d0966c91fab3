// A cell's simulated netlist as line-oriented text, for SPICE deck writers and for reading.
#pragma once

#include "CellNetlist.h"
#include "ModelParameters.h"

#include <ostream>

void dumpCellNetlist(std::ostream& out, const CellNetlist& cell, const ModelParameters& parameters);
