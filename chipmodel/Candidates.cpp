/*
 * Lists the distinct single defects of a circuit and matches names to them. Names are enumerated
 * first, as shorts or as opens depending on the circuit, and parseDefect turns each into a Defect.
 * Defects are compared by what they build, not by spelling, so several names can lead to one
 * candidate. The catalogue's cells are then laid over that list, lending their names and cell
 * numbers and adding defects the enumeration lacks.
 */
#include "Candidates.h"

#include "Catalogue.h"
#include "CircuitNetlists.h"
#include "NandOpens.h"

#include <algorithm>
#include <stdexcept>

namespace {

// A single open cell decides for the whole circuit, as its candidates are then all enumerated as
// opens.
bool isOpenCircuit(int circuit) {
    const Circuit& record = circuitTable[circuit];
    for (int cell = 0; cell < record.cellCount; ++cell) {
        if (record.cells[cell].defectClass == defectOpen) {
            return true;
        }
    }
    return false;
}

// Valid for 0 to 99 only: 4 gives "04" and 13 gives "13".
std::string twoDigits(int k) {
    return std::string(1, static_cast<char>('0' + k / 10)) + static_cast<char>('0' + k % 10);
}

void addShorts(const Netlist& netlist, std::vector<std::string>& names) {
    const int count = static_cast<int>(netlist.nets.size());
    // Nets 0 and 1 are the rails, so signal nets start at 2. Starting b at a + 1 names each pair
    // once: 4 signal nets give 6 pairs, plus 8 rail ties below.
    for (int a = 2; a < count; ++a) {
        for (int b = a + 1; b < count; ++b) {
            names.push_back(netlist.nets[a] + "/" + netlist.nets[b]);
        }
    }
    for (int net = 2; net < count; ++net) {
        for (int rail : {gndNet, vddNet}) {
            names.push_back(netlist.nets[net] + "/" + netlist.nets[rail]);
        }
    }
}

// A net's loads as the C17 open names spell them: "AI1" for port A of gate I1, "Y1" for the
// reader of an output net.
std::vector<std::string> loadTokens(const Netlist& netlist, int net) {
    std::vector<std::string> tokens;
    for (const LogicGate& gate : netlist.gates) {
        // A gate that reads the net on two ports gives two tokens, since each port can be cut on
        // its own.
        for (size_t port = 0; port < gate.fanins.size(); ++port) {
            if (gate.fanins[port] == net) {
                tokens.push_back(std::string(1, static_cast<char>('A' + port)) + gate.name);
            }
        }
    }
    for (int output : netlist.outputs) {
        if (output == net) {
            tokens.push_back(netlist.nets[static_cast<size_t>(net)]);
        }
    }
    return tokens;
}

// Every cut of a net from a non-empty set of its loads: "CxBI0&AI1" (all cut), "C&AI1xBI0"
// (AI1 stays with the driver).
void addInterGateOpens(const Netlist& netlist, std::vector<std::string>& names) {
    std::vector<std::pair<int, std::string>> drivers;
    for (int net : netlist.inputs) {
        drivers.emplace_back(net, netlist.nets[static_cast<size_t>(net)]);
    }
    for (const LogicGate& gate : netlist.gates) {
        drivers.emplace_back(gate.output, "Q" + gate.name);
    }
    for (const auto& [net, driver] : drivers) {
        const std::vector<std::string> loads = loadTokens(netlist, net);
        const unsigned subsets = 1u << loads.size();
        // Each bit of the mask stands for one load, set when that load is cut off. With loads BI0
        // and AI1, mask 1 gives "C&AI1xBI0", 2 gives "C&BI0xAI1" and 3 gives "CxBI0&AI1". Mask 0
        // would cut nothing, and a net without loads yields no names.
        for (unsigned cut = 1; cut < subsets; ++cut) {
            std::string kept = driver;
            std::string cutOff;
            for (size_t k = 0; k < loads.size(); ++k) {
                if (cut & (1u << k)) {
                    cutOff += (cutOff.empty() ? "" : "&") + loads[k];
                } else {
                    kept += "&" + loads[k];
                }
            }
            names.push_back("C17#00_" + kept + "x" + cutOff);
        }
    }
}

void addOpens(int circuit, const Netlist& netlist, std::vector<std::string>& names) {
    if (circuit == 12) {
        for (int k = 1; k <= nandOpenCount; ++k) {
            names.push_back("NA2_" + twoDigits(k));
        }
        return;
    }
    if (circuit == 17) {
        // The cuts between gates go first, so when a gate's own open builds the same defect, the
        // cut's name is the one kept.
        addInterGateOpens(netlist, names);
        for (const LogicGate& gate : netlist.gates) {
            for (int k = 1; k <= nandOpenCount; ++k) {
                names.push_back("C17#00_" + gate.name + "#" + twoDigits(k));
            }
        }
    }
}

uint8_t classOf(const Defect& defect) {
    switch (defect.kind) {
    case DefectKind::railTie:
        // A tie to a rail counts in both classes, so the two bits are combined.
        return defectStuckAt | defectShort;
    case DefectKind::bridge:
        return defectShort;
    default:
        return defectOpen;
    }
}

// Takes the cut by value, so sorting leaves the caller's defect untouched. Ordering by terminal,
// then index, lets two cuts listed in different orders compare equal.
std::vector<TerminalRef> sortedCut(std::vector<TerminalRef> cut) {
    std::sort(cut.begin(), cut.end(), [](TerminalRef a, TerminalRef b) {
        return a.terminal != b.terminal ? a.terminal < b.terminal : a.index < b.index;
    });
    return cut;
}

} // namespace

bool sameDefect(const Defect& a, const Defect& b) {
    std::vector<int> netsA = a.nets, netsB = b.nets;
    std::sort(netsA.begin(), netsA.end());
    std::sort(netsB.begin(), netsB.end());
    return a.kind == b.kind && netsA == netsB && a.rail == b.rail &&
           sortedCut(a.cut) == sortedCut(b.cut) && a.gateStub == b.gateStub;
}

std::vector<Candidate> candidateDefects(int circuit, const ModelParameters& parameters) {
    if (!isValidCircuit(circuit)) {
        throw std::out_of_range("no circuit " + std::to_string(circuit));
    }
    const Netlist reference = referenceNetlist(circuit, parameters);
    std::vector<std::string> names;
    if (isOpenCircuit(circuit)) {
        addOpens(circuit, reference, names);
    } else {
        addShorts(reference, names);
    }
    std::vector<Candidate> candidates;
    // Runs parallel to candidates: entry k of both describes the same defect, so they must grow
    // together.
    std::vector<Defect> defects;
    for (const std::string& name : names) {
        // A NAND's cut input line is also a cut of the net feeding it: one candidate.
        const Defect defect = parseDefect(circuit, name.c_str(), reference);
        if (std::none_of(defects.begin(), defects.end(),
                         [&](const Defect& other) { return sameDefect(defect, other); })) {
            defects.push_back(defect);
            candidates.push_back(Candidate{name, classOf(defect), -1, false});
        }
    }
    const Circuit& record = circuitTable[circuit];
    for (int cell = 0; cell < record.cellCount; ++cell) {
        const char* name = record.cells[cell].name;
        // A cell without a name has no defect to parse and is left out.
        if (name == nullptr) {
            continue;
        }
        const Defect defect = parseDefect(circuit, name, reference);
        size_t k = 0;
        while (k < defects.size() && !sameDefect(defects[k], defect)) {
            ++k;
        }
        if (k == defects.size()) {
            defects.push_back(defect);
            // The new entry lands at index k, so the push after this branch records the cell for
            // it as well.
            candidates.push_back(Candidate{name, classOf(defect), cell, true});
        } else if (candidates[k].catalogueCell < 0) {
            // Only the first matching cell renames the candidate; later cells with the same defect
            // are just added to its list.
            candidates[k].name = name;
            candidates[k].catalogueCell = cell;
        }
        candidates[k].catalogueCells.push_back(cell);
    }
    return candidates;
}

int findCandidate(int circuit, const std::vector<Candidate>& candidates, const std::string& name,
                  const ModelParameters& parameters) {
    const Netlist reference = referenceNetlist(circuit, parameters);
    Defect defect;
    try {
        defect = parseDefect(circuit, name.c_str(), reference);
    } catch (const std::invalid_argument&) {
        // Only a name that parseDefect rejects as invalid counts as not found; other exceptions
        // reach the caller.
        return -1;
    }
    for (size_t k = 0; k < candidates.size(); ++k) {
        // An equal name settles the match without parsing. Otherwise the candidate is rebuilt and
        // compared, so "B/A" finds "A/B". The candidates must belong to the same circuit.
        if (candidates[k].name == name ||
            sameDefect(parseDefect(circuit, candidates[k].name.c_str(), reference), defect)) {
            return static_cast<int>(k);
        }
    }
    return -1;
}
