// chipmodel-spice: one cell of the chip model as an ngspice deck, a transient over the given
// vector sequence from power-up, so that the cell can be run in ngspice as the model sees it.
#include "CellNetlist.h"
#include "ChipModelSpiceOptions.h"
#include "ProgramMain.h"
#include "SpiceDeck.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#ifndef KERBIT_VERSION
#define KERBIT_VERSION "unknown"
#endif

namespace {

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

int writeDeck(const CommandLine& line) {
    const ChipModelSpiceOptions options = readChipModelSpiceOptions(line);
    std::ostringstream deck;
    writeTransientDeck(deck, buildCellNetlist(options.circuit, options.cell, options.parameters),
                       options.parameters, options.sequence, options.timing);
    std::string error;
    if (!writeWhole(options.output, deck.str(), error)) {
        if (!options.output.empty()) {
            std::remove(options.output.c_str());
        }
        throw ProgramError(error);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    return runProgram(chipModelSpiceProgram(KERBIT_VERSION), argc, argv, writeDeck);
}
