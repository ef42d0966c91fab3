// The circuit and defect listings of the catalogue.
#pragma once

// "Available circuits:" and one line per circuit: index, name, description.
void listCircuits();

// The defective cells of `circuit` whose class shares a bit with `defectMask`, numbered as
// -single_defect takes them. A circuit past the catalogue ends the process (ProcessExit -1).
void listDefects(int circuit, int defectMask);

// Ends the process with "Bad circuit index" (ProcessExit -1) unless `circuit` names a record
// of the catalogue. Everything that indexes the catalogue with a number from the command line
// goes through this first.
void requireKnownCircuit(int circuit);
