/*
 * Writes one cell as plain text, one item per line, each line opening with a keyword and nets
 * given by name rather than number. The order runs from the circuit and its parameters through
 * nets, ports and devices to the defect. Numbers are printed with whatever precision the caller's
 * stream is set to.
 */
#include "NetlistDump.h"

#include "Catalogue.h"

namespace {

const char* defectKindName(DefectKind kind) {
    // Indexed by the enumerator's value, so a change to DefectKind needs the same change here.
    static const char* const names[] = {"none", "bridge", "tie", "open"};
    return names[static_cast<int>(kind)];
}

} // namespace

void dumpCellNetlist(std::ostream& out, const CellNetlist& cell,
                     const ModelParameters& parameters) {
    const Netlist& n = cell.netlist;
    const Circuit& circuit = circuitTable[cell.circuit];
    const char* name = circuit.cells[cell.cell].name;
    // Takes a valid net number: -1 would turn into a huge index, so optional nets are tested
    // before the call.
    auto net = [&](int index) -> const std::string& { return n.nets[static_cast<size_t>(index)]; };

    out << "circuit " << cell.circuit << ' ' << circuit.name << '\n';
    // An unnamed cell prints "-", which keeps the fields in place and avoids streaming a null
    // pointer.
    out << "cell " << cell.cell << ' ' << (name ? name : "-") << " class "
        << int{circuit.cells[cell.cell].defectClass}
        << (cell.sequential ? " sequential" : " combinational") << '\n';
    out << "param vdd " << parameters.vdd << '\n'
        << "param nmos vto " << parameters.nmosVto << " kp " << parameters.nmosKp << " lambda "
        << parameters.nmosLambda << '\n'
        << "param pmos vto " << parameters.pmosVto << " kp " << parameters.pmosKp << " lambda "
        << parameters.pmosLambda << '\n'
        << "param currentThreshold " << parameters.currentThreshold << '\n'
        << "param leakage junction " << parameters.junctionLeakage << " temperature "
        << parameters.temperature << " subthresholdSlope " << parameters.subthresholdSlope << '\n'
        << "param gateCoupling " << parameters.gateCoupling << " monitorIncludesInputDrivers "
        << (parameters.monitorIncludesInputDrivers ? 1 : 0) << '\n';
    for (size_t i = 0; i < n.nets.size(); ++i) {
        // capacitance and cutLine run parallel to the net list and need an entry for each net.
        out << "net " << n.nets[i] << " cap " << cell.capacitance[i];
        if (cell.cutLine[i]) {
            out << " fixed 0";
        }
        out << '\n';
    }
    for (size_t k = 0; k < n.inputs.size(); ++k) {
        out << "input " << k << ' ' << net(n.inputs[k]) << " driver "
            << parameters.inputDriverResistance << '\n';
    }
    for (size_t k = 0; k < n.outputs.size(); ++k) {
        out << "output Y" << k << ' ' << net(n.outputs[k]) << '\n';
    }
    for (const Transistor& t : n.transistors) {
        out << "mos " << t.name << ' ' << mosTypeName(t.type) << " d " << net(t.drain) << " g "
            << net(t.gate) << " s " << net(t.source) << " b " << net(t.bulk) << " wl " << t.wOverL
            << " role " << t.role << '\n';
    }
    for (const GateStub& stub : cell.stubs) {
        // The stub's level is a weighted sum of its transistor's drain, source and bulk voltages,
        // with weights adding up to 1. A gateCoupling of 0.9 gives 0.45 for drain, 0.45 for source
        // and 0.1 for bulk.
        const double channel = parameters.gateCoupling / 2;
        const Transistor& t = n.transistors[static_cast<size_t>(stub.transistor)];
        out << "stub " << net(stub.net) << " of " << t.name << " = " << channel << " "
            << net(t.drain) << " + " << channel << " " << net(t.source) << " + "
            << 1 - parameters.gateCoupling << " " << net(t.bulk) << '\n';
    }
    for (const Resistor& r : cell.bridges) {
        out << "resistor " << net(r.a) << ' ' << net(r.b) << ' ' << r.ohms << " role " << r.role
            << '\n';
    }
    const Defect& d = cell.defect;
    out << "defect " << defectKindName(d.kind);
    if (d.kind == DefectKind::bridge || d.kind == DefectKind::railTie) {
        for (int netIndex : d.nets) {
            out << ' ' << net(netIndex);
        }
        // Zero is a real rail, gnd, so a negative number marks the absence of one. A tie of net X
        // to gnd ends up as "defect tie X to gnd".
        if (d.rail >= 0) {
            out << " to " << net(d.rail);
        }
    }
    if (d.kind == DefectKind::open) {
        for (TerminalRef ref : d.cut) {
            // A reader's index is an output number and must not be looked up among the
            // transistors. It prints as "Y0.reader", a transistor terminal as, say, "G1.MPA.gate".
            out << ' '
                << (ref.terminal == Terminal::reader
                        ? "Y" + std::to_string(ref.index)
                        : n.transistors[static_cast<size_t>(ref.index)].name)
                << '.' << terminalName(ref.terminal);
        }
        out << " onto cut" << (d.gateStub ? " as gate stub" : "") << " site " << d.site;
    }
    // Ends the defect line for each kind; a kind without details leaves just its name, as in
    // "defect none".
    out << '\n';
}
