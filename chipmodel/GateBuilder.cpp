/*
 * Turns a gate's pull-down expression into transistors in a netlist. A recursive-descent parser
 * builds a tree of leaf, series and parallel nodes, and a builder walks that tree twice, once for
 * the pMOS pull-up to vdd and once for the nMOS pull-down to ground. Both passes share the tree,
 * the fan-in nets and the output net, which is where the two networks meet. A malformed expression
 * ends in std::invalid_argument.
 */
#include "GateBuilder.h"

#include <memory>
#include <stdexcept>

namespace {

// A series-parallel switch network; a leaf is one transistor driven by a port.
struct SwitchNode {
    enum Kind { leaf, series, parallel } kind;
    // Meaningful in a leaf only, as 0 for A, 1 for B; in other nodes it stays -1 and the children
    // carry the structure.
    int port = -1;
    std::vector<std::unique_ptr<SwitchNode>> children;
};

class FormParser {
  public:
    FormParser(const std::string& text, size_t portCount) : text_(text), portCount_(portCount) {}

    std::unique_ptr<SwitchNode> parse() {
        auto tree = parseChain('|', SwitchNode::parallel);
        // The grammar stops at the first character it can't use, so leftovers are caught here:
        // "AB" ends after A at position 1 of 2. Spaces aren't skipped, so "A & B" fails too.
        if (position_ != text_.size()) {
            fail("unexpected character");
        }
        return tree;
    }

  private:
    // "|" binds weaker than "&", as in the usual OR-of-ANDs reading of a pull-down.
    std::unique_ptr<SwitchNode> parseChain(char op, SwitchNode::Kind kind) {
        std::vector<std::unique_ptr<SwitchNode>> operands;
        operands.push_back(op == '|' ? parseChain('&', SwitchNode::series) : parseOperand());
        while (position_ < text_.size() && text_[position_] == op) {
            ++position_;
            operands.push_back(op == '|' ? parseChain('&', SwitchNode::series) : parseOperand());
        }
        // A lone operand passes up unwrapped, so a series or parallel node has at least two
        // children and "A" parses to a bare leaf.
        if (operands.size() == 1) {
            return std::move(operands.front());
        }
        auto node = std::make_unique<SwitchNode>();
        node->kind = kind;
        node->children = std::move(operands);
        return node;
    }

    std::unique_ptr<SwitchNode> parseOperand() {
        // An empty form ends up here, as does one that stops after an operator, such as "A&".
        if (position_ >= text_.size()) {
            fail("missing operand");
        }
        char c = text_[position_++];
        if (c == '(') {
            auto inner = parseChain('|', SwitchNode::parallel);
            if (position_ >= text_.size() || text_[position_] != ')') {
                fail("missing ')'");
            }
            ++position_;
            return inner;
        }
        size_t port = static_cast<size_t>(c - 'A');
        // With three fan-ins, A to C give 0 to 2 and D gives 3, which is refused. This check keeps
        // later lookups by port within the fan-in list.
        if (c < 'A' || port >= portCount_) {
            fail("unknown port");
        }
        auto node = std::make_unique<SwitchNode>();
        node->kind = SwitchNode::leaf;
        node->port = static_cast<int>(port);
        return node;
    }

    [[noreturn]] void fail(const char* what) const {
        throw std::invalid_argument("gate form '" + text_ + "': " + what);
    }

    // Held by reference, so the string must outlive the parser.
    const std::string& text_;
    size_t portCount_;
    size_t position_ = 0;
};

class NetworkBuilder {
  public:
    NetworkBuilder(Netlist& netlist, const GateSpec& spec, const std::vector<int>& faninNets,
                   MosType type, double wOverL)
        : netlist_(netlist), spec_(spec), faninNets_(faninNets), type_(type), wOverL_(wOverL) {}

    // Builds the network between `top` (output side) and `bottom` (rail side). The pull-up is
    // the dual: series and parallel swap.
    void build(const SwitchNode& node, int top, int bottom) {
        SwitchNode::Kind kind = node.kind;
        // For "A&B|C" the nMOS pass puts A and B in series, beside C; the pMOS pass puts A and B
        // in parallel, in series with C. Leaves have nothing to swap.
        if (type_ == MosType::pmos && kind != SwitchNode::leaf) {
            kind = kind == SwitchNode::series ? SwitchNode::parallel : SwitchNode::series;
        }
        if (kind == SwitchNode::leaf) {
            addTransistor(node.port, top, bottom);
        } else if (kind == SwitchNode::parallel) {
            for (const auto& child : node.children) {
                build(*child, top, bottom);
            }
        } else {
            int upper = top;
            for (size_t i = 0; i < node.children.size(); ++i) {
                // The last child ends on `bottom`, so n children in series need n - 1 junctions.
                // Each junction is numbered before the child above it is built, hence ahead of
                // that child's inner ones.
                int lower = i + 1 == node.children.size() ? bottom : newJunction();
                build(*node.children[i], upper, lower);
                upper = lower;
            }
        }
    }

  private:
    int newJunction() {
        // The count belongs to one builder, so pull-up and pull-down each start at 1, as .p1 and
        // .n1. Changing the traversal order would renumber junctions and break the match with
        // junctionNames.
        std::string name =
            spec_.name + (type_ == MosType::nmos ? ".n" : ".p") + std::to_string(++junctionCount_);
        for (const auto& [defaultName, circuitName] : spec_.junctionNames) {
            if (defaultName == name) {
                name = circuitName;
            }
        }
        return netlist_.netNamed(name);
    }

    void addTransistor(int port, int drain, int source) {
        std::string portName(1, static_cast<char>('A' + port));
        bool n = type_ == MosType::nmos;
        Transistor t;
        t.name = spec_.name + (n ? ".MN" : ".MP") + portName;
        t.type = type_;
        t.drain = drain;
        t.gate = faninNets_.at(static_cast<size_t>(port));
        t.source = source;
        t.bulk = n ? gndNet : vddNet;
        t.wOverL = wOverL_;
        t.role = std::string(n ? "pull-down" : "pull-up") + " of " + spec_.name + ", port " +
                 portName + " (net " + netlist_.nets[static_cast<size_t>(t.gate)] + ")";
        netlist_.transistors.push_back(std::move(t));
    }

    Netlist& netlist_;
    const GateSpec& spec_;
    const std::vector<int>& faninNets_;
    MosType type_;
    double wOverL_;
    int junctionCount_ = 0;
};

} // namespace

void addGate(Netlist& netlist, const GateSpec& spec, const ModelParameters& parameters) {
    // Parsing comes first so that a bad form throws before the netlist has been touched.
    std::unique_ptr<SwitchNode> tree = FormParser(spec.pullDown, spec.fanins.size()).parse();
    std::vector<int> faninNets;
    for (const std::string& fanin : spec.fanins) {
        faninNets.push_back(netlist.netNamed(fanin));
    }
    int output = netlist.netNamed(spec.output);
    NetworkBuilder(netlist, spec, faninNets, MosType::pmos, parameters.pmosWOverL)
        .build(*tree, output, vddNet);
    NetworkBuilder(netlist, spec, faninNets, MosType::nmos, parameters.nmosWOverL)
        .build(*tree, output, gndNet);
    netlist.gates.push_back(LogicGate{spec.name, spec.pullDown, faninNets, output});
}
