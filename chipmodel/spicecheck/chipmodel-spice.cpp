// chipmodel-spice: one cell of the chip model as an ngspice deck, a transient over the given
// vector sequence from power-up, so that the cell can be run in ngspice as the model sees it.
#include "CellNetlist.h"
#include "ChipModelSpiceOptions.h"
#include "SpiceDeck.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <sstream>
#include <string>

#ifndef KERBIT_VERSION
#define KERBIT_VERSION "unknown"
#endif

namespace {

constexpr int exitFailure = 1;
constexpr int exitUsage = 2;

const char helpText[] =
    "Usage: chipmodel-spice [OPTION]... CIRCUIT CELL VECTOR...\n"
    "Write an ngspice deck of one cell of the virtual board's chip model: its\n"
    "netlist with its defect and the model's parameters, as one transient from\n"
    "power-up over the VECTORs in turn. 'ngspice -b deck.cir' writes tran.data:\n"
    "per row the time, each output's voltage and the supply current; row k + 1\n"
    "ends vector k.\n"
    "\n"
    "CIRCUIT and CELL are numbers as 'kerbittest -list -circuit N' prints them.\n"
    "A VECTOR is one digit 0 or 1 per input, the first input first, as in a TST\n"
    "file.\n"
    "\n"
    "  -p, --param NAME=VALUE   set a model parameter, as kerbitsim --param does\n"
    "  -t, --timing NAME=VALUE  stepTime (s per vector), edgeTime (s) or\n"
    "                           unitCapacitance (F per terminal)\n"
    "  -o, --output FILE        write the deck to FILE, not standard output\n"
    "      --help               print this help and exit\n"
    "      --version            print the version and exit\n"
    "\n"
    "Examples:\n"
    "  chipmodel-spice 15 63 0000 1011 1010 > cb1-k2o2.cir\n"
    "  chipmodel-spice --param vdd=1.6 -o open.cir 12 4 00 11\n";

// The whole deck, or an error; a file is written only once the deck is complete.
bool writeWhole(const std::string& path, const std::string& text, std::string& error) {
    FILE* out = path.empty() ? stdout : std::fopen(path.c_str(), "w");
    if (out == nullptr) {
        error = "cannot create '" + path + "': " + std::strerror(errno);
        return false;
    }
    bool ok = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    ok = (std::fflush(out) == 0) && ok;
    const int writeErrno = errno;
    if (out != stdout) {
        ok = (std::fclose(out) == 0) && ok;
    }
    if (!ok) {
        error = "cannot write " +
                (path.empty() ? std::string("standard output") : "'" + path + "'") + ": " +
                std::strerror(writeErrno);
    }
    return ok;
}

int run(int argc, char** argv) {
    std::string error;
    const std::optional<ChipModelSpiceOptions> options =
        parseChipModelSpiceOptions(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options) {
        std::fprintf(stderr, "chipmodel-spice: %s\n", error.c_str());
        return exitUsage;
    }
    if (options->action == ChipModelSpiceOptions::Action::help) {
        std::fputs(helpText, stdout);
        return std::fflush(stdout) == 0 ? 0 : exitFailure;
    }
    if (options->action == ChipModelSpiceOptions::Action::version) {
        std::printf("chipmodel-spice %s\n", KERBIT_VERSION);
        return std::fflush(stdout) == 0 ? 0 : exitFailure;
    }
    std::ostringstream deck;
    writeTransientDeck(deck, buildCellNetlist(options->circuit, options->cell, options->parameters),
                       options->parameters, options->sequence, options->timing);
    if (!writeWhole(options->output, deck.str(), error)) {
        std::fprintf(stderr, "chipmodel-spice: %s\n", error.c_str());
        if (!options->output.empty()) {
            std::remove(options->output.c_str());
        }
        return exitFailure;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "chipmodel-spice: %s\n", e.what());
        return exitFailure;
    }
}
