#include "NandOpens.h"

// The two drains of the series nMOS pair share one diffusion without a contact, so only the
// outer contacts of the stack can open. A cut input line is a long wire whose coupling is
// mostly to the substrate: it sits at 0 V. A gate stub cut off right at its transistor couples
// to the channel, about as much to drain as to source, and to the bulk (ModelParameters::
// gateCoupling): it follows those nets as a capacitive divider.
const NandOpen nandOpens[nandOpenCount] = {
    {"input line A (gates of MPA and MNA)",
     {{"MPA", Terminal::gate}, {"MNA", Terminal::gate}},
     2,
     false},
    {"input line B (gates of MPB and MNB)",
     {{"MPB", Terminal::gate}, {"MNB", Terminal::gate}},
     2,
     false},
    {"gate of MPA", {{"MPA", Terminal::gate}}, 1, true},
    {"gate of MNA", {{"MNA", Terminal::gate}}, 1, true},
    {"gate of MPB", {{"MPB", Terminal::gate}}, 1, true},
    {"gate of MNB", {{"MNB", Terminal::gate}}, 1, true},
    {"source contact of MPA (to vdd)", {{"MPA", Terminal::source}}, 1, false},
    {"drain contact of MPA (to the output)", {{"MPA", Terminal::drain}}, 1, false},
    {"source contact of MPB (to vdd)", {{"MPB", Terminal::source}}, 1, false},
    {"drain contact of MPB (to the output)", {{"MPB", Terminal::drain}}, 1, false},
    {"drain contact of MNA (to the output)", {{"MNA", Terminal::drain}}, 1, false},
    {"source contact of MNB (to gnd)", {{"MNB", Terminal::source}}, 1, false},
    {"output wire (the three drains cut from the driven net)",
     {{"MPA", Terminal::drain}, {"MPB", Terminal::drain}, {"MNA", Terminal::drain}},
     3,
     false},
};
