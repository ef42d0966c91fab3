// chipmodel-table OUTPUT.cpp: writes the answer bytes of every cell whose answer is a function
// of the input byte, under the default model parameters, as a C++ source implementing
// AnswerTable.h.
#include "Catalogue.h"
#include "CellSimulator.h"

#include <cstdio>
#include <exception>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Exact round trip of a double through the source text.
std::string exact(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%a", value);
    return text;
}

void writeParameters(std::ostream& out, const ModelParameters& p) {
    out << "const ModelParameters answerTableParameters = [] {\n    ModelParameters p;\n";
    for (const ModelParameterInfo& entry : modelParameterTable()) {
        out << "    p." << entry.name << " = "
            << (entry.flag ? (p.*entry.flag ? "true" : "false") : exact(p.*entry.number)) << ";\n";
    }
    out << "    return p;\n}();\n\n";
}

// Appends the cell's answers to `bytes`; false for a cell whose answers depend on what came
// before (a diffusion that can float, a loop with several operating points).
bool tabulate(int circuit, int cell, const ModelParameters& parameters,
              std::vector<unsigned>& bytes) {
    CellSimulator simulator(circuit, cell, parameters);
    if (!simulator.answersByByte()) {
        return false;
    }
    size_t inputs = simulator.cell().netlist.inputs.size();
    if (inputs != circuitTable[circuit].inputCount) {
        throw std::runtime_error("circuit " + std::to_string(circuit) +
                                 ": netlist and catalogue disagree on the inputs");
    }
    for (unsigned input = 0; input < (1u << inputs); ++input) {
        bytes.push_back(simulator.answer(static_cast<uint8_t>(input), true));
    }
    return true;
}

std::string tableSource() {
    ModelParameters parameters;
    std::vector<unsigned> bytes;
    std::vector<long> offsets;     // per cell in catalogue order: first byte, or -1
    std::vector<long> firstOffset; // per circuit: its first cell's place in `offsets`
    for (int circuit = 0; circuit < circuitCount(); ++circuit) {
        firstOffset.push_back(static_cast<long>(offsets.size()));
        for (int cell = 0; cell < circuitTable[circuit].cellCount; ++cell) {
            long start = static_cast<long>(bytes.size());
            offsets.push_back(tabulate(circuit, cell, parameters, bytes) ? start : -1);
        }
    }
    firstOffset.push_back(static_cast<long>(offsets.size()));

    std::ostringstream out;
    out << "// Made by chipmodel-table when building; not to be edited.\n"
        << "#include \"AnswerTable.h\"\n#include \"Catalogue.h\"\n\n";
    writeParameters(out, parameters);
    auto writeArray = [&out](const char* declaration, const auto& values) {
        out << declaration << " = {";
        for (size_t i = 0; i < values.size(); ++i) {
            out << (i % 16 ? " " : "\n    ") << values[i] << ",";
        }
        out << "\n};\n\n";
    };
    out << "namespace {\n\n";
    writeArray("const uint8_t answerBytes[]", bytes);
    writeArray("const int32_t cellOffsets[]", offsets);
    writeArray("const int32_t circuitFirstCell[]", firstOffset);
    out << "constexpr int tabledCircuits = " << circuitCount() << ";\n\n} // namespace\n\n"
        << "const uint8_t* tabledAnswers(int circuit, int cell) {\n"
        << "    if (circuit < 0 || circuit >= tabledCircuits || cell < 0 ||\n"
        << "        cell >= circuitFirstCell[circuit + 1] - circuitFirstCell[circuit]) {\n"
        << "        return nullptr;\n    }\n"
        << "    int32_t offset = cellOffsets[circuitFirstCell[circuit] + cell];\n"
        << "    return offset < 0 ? nullptr : answerBytes + offset;\n}\n";
    return out.str();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: chipmodel-table OUTPUT.cpp\n");
        return 2;
    }
    try {
        std::string source = tableSource();
        // Written whole into a side file and renamed, so a failed run leaves no half table
        // that the build would take as current.
        std::string partial = std::string(argv[1]) + ".partial";
        {
            std::ofstream file(partial, std::ios::binary | std::ios::trunc);
            file << source;
            if (!file.flush()) {
                std::fprintf(stderr, "chipmodel-table: cannot write %s\n", partial.c_str());
                return 1;
            }
        }
        if (std::rename(partial.c_str(), argv[1]) != 0) {
            std::perror("chipmodel-table: rename");
            std::remove(partial.c_str());
            return 1;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "chipmodel-table: %s\n", error.what());
        return 1;
    }
    return 0;
}
