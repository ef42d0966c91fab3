// chipmodel-dump: prints the netlist the chip model simulates for one cell.
//   chipmodel-dump [NAME=VALUE ...] CIRCUIT CELL
#include "CellNetlist.h"
#include "NetlistDump.h"
#include "NetlistModel.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

namespace {

// Accepts a whole decimal number from 0 to 1000 and leaves *number alone otherwise. The range is
// checked on the long, before narrowing to int, which also rejects the limits strtol returns on
// overflow.
bool parseNumber(const char* text, int* number) {
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (*text == '\0' || *end != '\0' || value < 0 || value > 1000) {
        return false;
    }
    *number = static_cast<int>(value);
    return true;
}

int usage() {
    std::fputs("usage: chipmodel-dump [NAME=VALUE ...] CIRCUIT CELL\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    ModelParameters parameters;
    int argument = 1;
    // Parameters must come first: the first argument without '=' ends them. One placed after
    // CIRCUIT counts as a positional argument and leads to the usage message.
    for (; argument < argc; ++argument) {
        std::string text = argv[argument];
        size_t equals = text.find('=');
        if (equals == std::string::npos) {
            break;
        }
        if (!setModelParameter(parameters, text.substr(0, equals), text.substr(equals + 1))) {
            std::fprintf(stderr, "chipmodel-dump: bad model parameter '%s'\n", text.c_str());
            return 2;
        }
    }
    int circuit = 0;
    int cell = 0;
    if (argc - argument != 2 || !parseNumber(argv[argument], &circuit) ||
        !parseNumber(argv[argument + 1], &cell)) {
        return usage();
    }
    // Checked once all parameters are set, so their order on the command line does not matter.
    if (std::string error = modelParameterError(parameters); !error.empty()) {
        std::fprintf(stderr, "chipmodel-dump: %s\n", error.c_str());
        return 2;
    }
    try {
        dumpCellNetlist(std::cout, buildCellNetlist(circuit, cell, parameters), parameters);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "chipmodel-dump: %s\n", error.what());
        return 1;
    }
    // Status 1 means the cell could not be built or printed; 2 means a bad command line.
    return std::cout.good() ? 0 : 1;
}
