/*
 * Works out the output byte a circuit from the catalogue gives for one input byte when it has no
 * fault. The circuit's name is tried first against a small table of hand-written gate networks.
 * Any other circuit has its description parsed and evaluated in a single pass, with no tree built,
 * and gives one output in bit 0. A circuit number or formula that cannot be used yields false
 * rather than a value.
 */
#include "CircuitFunction.h"

#include "Catalogue.h"

#include <cctype>
#include <cstring>
#include <optional>
#include <string_view>

namespace {

bool inputBit(uint8_t input, int index) {
    return (input >> index) & 1;
}

// Gate formulas as the descriptions write them: a letter A..H, or NAME( formula, ... ).
class FormulaEvaluator {
  public:
    FormulaEvaluator(std::string_view text, uint8_t input) : text(text), input(input) {}

    std::optional<bool> evaluate() { return formula(); }

  private:
    std::string_view text;
    // Shared by all levels of the recursion: a nested formula leaves it just past its own last
    // character, where the enclosing argument list carries on.
    std::size_t at = 0;
    uint8_t input;

    void skipBlanks() {
        while (at < text.size() && text[at] == ' ') {
            ++at;
        }
    }

    // Reads one formula from the current position and calls itself for each argument. With input
    // 1, "NAND(A, B)" counts one 1 among two arguments, and 1 != 2 gives true. An empty argument
    // list fails, because the nested call finds no name before the bracket.
    std::optional<bool> formula() {
        skipBlanks();
        std::size_t start = at;
        while (at < text.size() && std::isupper(static_cast<unsigned char>(text[at]))) {
            ++at;
        }
        std::string_view name = text.substr(start, at - start);
        skipBlanks();
        if (at >= text.size() || text[at] != '(') {
            // Only capitals were collected, so the upper bound is enough to keep the bit index
            // within 0..7.
            if (name.size() == 1 && name[0] <= 'H') {
                return inputBit(input, name[0] - 'A');
            }
            return std::nullopt;
        }
        ++at;
        int ones = 0;
        int count = 0;
        for (;;) {
            std::optional<bool> value = formula();
            if (!value) {
                return std::nullopt;
            }
            ones += *value;
            ++count;
            skipBlanks();
            if (at < text.size() && text[at] == ',') {
                ++at;
                continue;
            }
            if (at < text.size() && text[at] == ')') {
                ++at;
                break;
            }
            return std::nullopt;
        }
        return gate(name, ones, count);
    }

    // Every gate here is symmetric in its inputs, so the two counts decide it and argument order
    // is irrelevant. An unknown name gives nothing.
    static std::optional<bool> gate(std::string_view name, int ones, int count) {
        struct Gate {
            std::string_view name;
            bool (*value)(int ones, int count);
        };
        static const Gate gates[] = {
            {"NOT", [](int ones, int) { return ones == 0; }},
            {"AND", [](int ones, int count) { return ones == count; }},
            {"NAND", [](int ones, int count) { return ones != count; }},
            {"OR", [](int ones, int) { return ones != 0; }},
            {"NOR", [](int ones, int) { return ones == 0; }},
            {"XOR", [](int ones, int) { return ones % 2 == 1; }},
            {"XNOR", [](int ones, int) { return ones % 2 == 0; }},
        };
        for (const Gate& entry : gates) {
            if (entry.name == name) {
                return entry.value(ones, count);
            }
        }
        return std::nullopt;
    }
};

bool nand(bool a, bool b) {
    return !(a && b);
}
bool nor(bool a, bool b) {
    return !(a || b);
}

// CB1 as docs/cb1.md draws it: I1..I4 are inputs A..D, O1 is Y0 and O2 is Y1.
uint8_t cb1(uint8_t input) {
    const bool i1 = inputBit(input, 0), i2 = inputBit(input, 1), i3 = inputBit(input, 2),
               i4 = inputBit(input, 3);
    const bool n1 = nand(i1, i3), n2 = nor(i2, i4), n3 = nand(i3, i4), n4 = nor(i1, i2);
    const bool k1 = nand(n1, n3), k2 = nor(n2, n4);
    const bool n5 = nand(k1, k2), n6 = nor(k1, k2);
    // O1 reduces to k1 AND k2, and O2 to k1 OR k2, so O1 is never set without O2.
    const bool o1 = nor(n5, n6), o2 = !n6;
    return uint8_t(o1 | (o2 << 1));
}

// ISCAS c17 with inputs A..E = its inputs 1, 2, 3, 6, 7; Y0 is its output 22, Y1 output 23.
uint8_t c17(uint8_t input) {
    const bool a = inputBit(input, 0), b = inputBit(input, 1), c = inputBit(input, 2),
               d = inputBit(input, 3), e = inputBit(input, 4);
    // n2 feeds both n3 and n4, and n3 feeds both outputs: input 2 (only b set) makes n3 0 and
    // returns 3.
    const bool n1 = nand(a, c), n2 = nand(c, d), n3 = nand(b, n2), n4 = nand(n2, e);
    const bool y1 = nand(n1, n3), y2 = nand(n3, n4);
    return uint8_t(y1 | (y2 << 1));
}

// Circuits whose description is a name rather than a formula.
struct NamedCircuit {
    const char* name;
    uint8_t (*outputs)(uint8_t input);
};
const NamedCircuit namedCircuits[] = {{"CB1", cb1}, {"C17", c17}};

} // namespace

bool faultFreeOutputs(int circuit, uint8_t input, uint8_t* outputs) {
    if (!isValidCircuit(circuit)) {
        return false;
    }
    const Circuit& entry = circuitTable[circuit];
    // Must come before the parser, which would read the text "C17" as input C.
    for (const NamedCircuit& named : namedCircuits) {
        if (std::strcmp(entry.name, named.name) == 0) {
            *outputs = named.outputs(input);
            return true;
        }
    }
    std::optional<bool> value = FormulaEvaluator(entry.description, input).evaluate();
    // The caller's byte is left untouched on failure.
    if (!value) {
        return false;
    }
    *outputs = *value ? 1 : 0;
    return true;
}
