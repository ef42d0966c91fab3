// chipmodel-dump: prints the netlist the chip model simulates for one cell.
//   chipmodel-dump [NAME=VALUE ...] CIRCUIT CELL
//   chipmodel-dump [NAME=VALUE ...] --candidates CIRCUIT
#include "Candidates.h"
#include "Catalogue.h"
#include "CellArguments.h"
#include "CellNetlist.h"
#include "NetlistDump.h"
#include "NetlistModel.h"

#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

namespace {

const char helpText[] =
    "Usage: chipmodel-dump [NAME=VALUE]... CIRCUIT CELL\n"
    "  or:  chipmodel-dump [NAME=VALUE]... --candidates CIRCUIT\n"
    "Print the transistor netlist the chip model solves for one cell: the\n"
    "parameters in force, the nets, inputs, outputs, transistors and the element\n"
    "of the cell's defect.\n"
    "Each NAME=VALUE sets a model parameter, as kerbitsim --param does.\n"
    "\n"
    "      --candidates CIRCUIT  list every single defect the model can build on the\n"
    "                            circuit, one a line: its name, its class (stuck-at,\n"
    "                            short or open) and the catalogue cell carrying it\n"
    "                            ('-' for none)\n"
    "      --help     print this help and exit\n"
    "      --version  print the version and exit\n"
    "\n"
    "Examples:\n"
    "  chipmodel-dump 11 1\n"
    "  chipmodel-dump bridgeResistance=5000 11 1\n"
    "  chipmodel-dump --candidates 17\n";

// Returns the exit status 2 so that main can print the message and leave in one statement. It
// writes to stderr to keep stdout for the netlist.
int usage() {
    std::fputs("usage: chipmodel-dump [NAME=VALUE ...] CIRCUIT CELL\n"
               "Try 'chipmodel-dump --help'.\n",
               stderr);
    return 2;
}

// The class is a bit mask tested in a fixed order: stuck-at wins over short if both bits are set,
// and a value with neither bit is reported as open.
const char* className(uint8_t defectClass) {
    return (defectClass & defectStuckAt) ? "stuck-at"
           : (defectClass & defectShort) ? "short"
                                         : "open";
}

// Prints one line per candidate and returns the exit status for main.
int listCandidates(int circuit, const ModelParameters& parameters) {
    for (const Candidate& candidate : candidateDefects(circuit, parameters)) {
        // A negative catalogueCell means that no catalogue cell carries the defect and prints as
        // "-"; 5 prints as "5".
        const std::string cell =
            candidate.catalogueCell < 0 ? "-" : std::to_string(candidate.catalogueCell);
        std::printf("%s %s %s\n", candidate.name.c_str(), className(candidate.defectClass),
                    cell.c_str());
    }
    // printf may only fill a buffer, so the flush makes a failed write, such as on a full disk,
    // show up in the exit status.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (int status = 0; answeredStandardOption(argc, argv, "chipmodel-dump", helpText, &status)) {
        return status;
    }
    ModelParameters parameters;
    // The result is the index of the first operand after the settings, or negative on failure. For
    // "bridgeResistance=5000 11 1", argc is 4 and the index is 2, which leaves two operands. The
    // lambda writes each setting straight into parameters.
    const int argument = takeSettings(argc, argv, "chipmodel-dump",
                                      [&](const std::string& name, const std::string& value) {
                                          return setModelParameter(parameters, name, value);
                                      });
    if (argument < 0) {
        return 2;
    }
    int circuit = 0;
    int cell = 0;
    // This form also has two operands, so it must be recognised before the general case below,
    // which would try to read "--candidates" as a circuit number.
    if (argc - argument == 2 && std::string(argv[argument]) == "--candidates") {
        // The range test runs only once parsing has succeeded, because circuit holds no user value
        // before that. The highest number named in the message is circuitCount() - 1, as circuits
        // count from 0.
        if (!parseCellNumber(argv[argument + 1], &circuit) || !isValidCircuit(circuit)) {
            std::fprintf(stderr, "chipmodel-dump: --candidates: no circuit '%s' (0 to %d)\n",
                         argv[argument + 1], circuitCount() - 1);
            return 2;
        }
        if (std::string error = modelParameterError(parameters); !error.empty()) {
            std::fprintf(stderr, "chipmodel-dump: %s\n", error.c_str());
            return 2;
        }
        return listCandidates(circuit, parameters);
    }
    if (argc - argument != 2 || !parseCellNumber(argv[argument], &circuit) ||
        !parseCellNumber(argv[argument + 1], &cell)) {
        return usage();
    }
    if (std::string error = modelParameterError(parameters); !error.empty()) {
        std::fprintf(stderr, "chipmodel-dump: %s\n", error.c_str());
        return 2;
    }
    try {
        // The netlist is built before the dump starts, so an exception while building it leaves
        // stdout empty and only the message on stderr.
        dumpCellNetlist(std::cout, buildCellNetlist(circuit, cell, parameters), parameters);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "chipmodel-dump: %s\n", error.what());
        return 1;
    }
    return std::cout.good() ? 0 : 1;
}
