/*
 * Checks the text dump of five cells by looking for the exact records a reader of it depends on.
 * Each case builds a netlist with default parameters, writes it to a string and searches that
 * string for each expected line, so order is not tested and extra records do no harm.
 */
#include "NetlistDump.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

std::string dump(int circuit, int cell) {
    ModelParameters parameters;
    std::ostringstream out;
    dumpCellNetlist(out, buildCellNetlist(circuit, cell, parameters), parameters);
    return out.str();
}

// The lines a deck writer relies on, for one cell of each defect kind.
TEST(NetlistDump, WritesOneRecordPerLine) {
    struct Case {
        int circuit;
        int cell;
        std::vector<std::string> lines;
    };
    // An open shows in the transistor record itself: G1.MPA has its source on cut in cell 7 of
    // circuit 12, but on vdd in cell 0 of circuit 11.
    const Case cases[] = {
        {11,
         0,
         {"circuit 11 NA2", "cell 0 - class 0 combinational", "input 0 A driver 50", "output Y0 Q",
          "mos G1.MPA pmos d Q g A s vdd b vdd wl 4 role pull-up of G1, port A (net A)",
          "mos G1.MNB nmos d G1.n1 g B s gnd b gnd wl 2 role pull-down of G1, port B (net B)",
          "defect none"}},
        {11,
         3,
         {"cell 3 A/Q class 2 combinational", "resistor A Q 100 role short", "defect bridge A Q"}},
        {1,
         24,
         {"cell 24 n1/D/vdd class 3 combinational", "resistor n1 vdd 10 role rail short",
          "resistor D vdd 10 role rail short", "defect tie n1 D to vdd"}},
        {12,
         7,
         {"cell 7 NA2_07 class 4 sequential",
          "mos G1.MPA pmos d Q g A s cut b vdd wl 4 role pull-up of G1, port A (net A)",
          "defect open G1.MPA.source onto cut site G1: source contact of MPA (to vdd)"}},
        {17,
         16,
         {"net cut cap 1 fixed 0", "defect open Y0.reader onto cut site net Y1 cut from Y1"}},
    };
    for (const Case& c : cases) {
        std::string text = dump(c.circuit, c.cell);
        for (const std::string& line : c.lines) {
            // The added newline makes a record match to its end, so further digits or words fail.
            EXPECT_NE(text.find(line + "\n"), std::string::npos)
                << c.circuit << " " << c.cell << ": " << line;
        }
    }
}

} // namespace
