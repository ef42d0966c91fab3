// The 13 opens of a two-input NAND gate, one table for circuit 12 and for every NAND of the
// C17 with opens. Transistors of a NAND gate g: g.MPA and g.MPB in parallel from the output
// to vdd; g.MNA from the output to the junction g.n1, g.MNB from there to gnd.
#pragma once

#include "Netlist.h"

struct NandOpenCut {
    const char* transistor; // suffix after "<gate>.", e.g. "MPA"
    Terminal terminal;
};

struct NandOpen {
    const char* site;
    NandOpenCut cut[3]; // terminals that end up together on the cut-off net
    int cutCount;
    // True when the cut-off part is a gate stub left on its transistor, whose level follows
    // its coupling to that transistor's channel and bulk; false when it is a line whose
    // coupling is to the substrate, so that it sits at 0 V.
    bool gateStub;
};

inline constexpr int nandOpenCount = 13;

// Open number k (1 to 13) is entry k - 1.
extern const NandOpen nandOpens[nandOpenCount];
