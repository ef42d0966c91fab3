/*
 * Finds nets and transistors by name with a linear scan and reads or rewires single terminals. A
 * net's number is its position in the list, so entries must not be reordered once numbers are in
 * use.
 */
#include "Netlist.h"

int Netlist::findNet(const std::string& name) const {
    for (size_t i = 0; i < nets.size(); ++i) {
        if (nets[i] == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int Netlist::netNamed(const std::string& name) {
    int found = findNet(name);
    if (found >= 0) {
        return found;
    }
    // Appending leaves earlier numbers valid; gnd and vdd must therefore be the first two names
    // added.
    nets.push_back(name);
    return static_cast<int>(nets.size()) - 1;
}

int Netlist::findTransistor(const std::string& name) const {
    for (size_t i = 0; i < transistors.size(); ++i) {
        if (transistors[i].name == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

namespace {

// The net slot a terminal reference names, const or not with the netlist.
template <typename NetlistType> auto& terminalSlot(NetlistType& netlist, TerminalRef ref) {
    // Must come before the transistor lookup, as a reader's index counts outputs. at() throws
    // std::out_of_range for a bad index.
    if (ref.terminal == Terminal::reader) {
        return netlist.outputs.at(ref.index);
    }
    auto& transistor = netlist.transistors.at(ref.index);
    if (ref.terminal == Terminal::drain) {
        return transistor.drain;
    }
    if (ref.terminal == Terminal::gate) {
        return transistor.gate;
    }
    return transistor.source;
}

} // namespace

int netOf(const Netlist& netlist, TerminalRef ref) {
    return terminalSlot(netlist, ref);
}

void moveTerminal(Netlist& netlist, TerminalRef ref, int net) {
    // Moves this one connection; other terminals on the old net stay there.
    terminalSlot(netlist, ref) = net;
}

const char* terminalName(Terminal terminal) {
    // Indexed by the enumerator's value, so the order must follow Terminal.
    static const char* const names[] = {"drain", "gate", "source", "reader"};
    return names[static_cast<int>(terminal)];
}

const char* mosTypeName(MosType type) {
    return type == MosType::nmos ? "nmos" : "pmos";
}
