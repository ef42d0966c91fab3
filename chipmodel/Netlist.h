// Transistor-level netlists of the chip's circuits, kept as plain data that other programs
// (the dump, SPICE deck writers, tests) can walk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class MosType : uint8_t { nmos, pmos };

// A place where a defect can detach something from its net.
enum class Terminal : uint8_t { drain, gate, source, reader };

// The two rails are always nets 0 and 1.
inline constexpr int gndNet = 0;
inline constexpr int vddNet = 1;

struct Transistor {
    std::string name; // "<gate>.MP<port>" or "<gate>.MN<port>", e.g. "I2.MNA"
    MosType type;
    int drain;
    int gate;
    int source;
    int bulk;      // gnd for nMOS, vdd for pMOS
    double wOverL; // W/L of the process default for its type
    std::string role;
};

// One static CMOS gate as the circuit's gate list gives it.
struct LogicGate {
    std::string name;        // "G1", or "I0".."I5" in C17
    std::string pullDown;    // series-parallel form of the nMOS network over ports A, B, ...
    std::vector<int> fanins; // net of port A, B, ...
    int output;              // net driven
};

struct Netlist {
    std::vector<std::string> nets; // index = net number; 0 gnd, 1 vdd
    std::vector<Transistor> transistors;
    std::vector<LogicGate> gates;
    std::vector<int> inputs;  // net driven by input bit k (bit 0 = input A)
    std::vector<int> outputs; // net read as output Yk

    // Net number of a name, -1 when absent.
    int findNet(const std::string& name) const;
    // Net number of a name, added when absent.
    int netNamed(const std::string& name);
    // Transistor number of a name, -1 when absent.
    int findTransistor(const std::string& name) const;
};

// A connection a defect may detach: a transistor terminal, or the reader of output Yk
// (index = k).
struct TerminalRef {
    Terminal terminal;
    int index;

    bool operator==(const TerminalRef&) const = default;
};

// Net a terminal sits on.
int netOf(const Netlist& netlist, TerminalRef ref);
void moveTerminal(Netlist& netlist, TerminalRef ref, int net);

const char* terminalName(Terminal terminal);
const char* mosTypeName(MosType type);
