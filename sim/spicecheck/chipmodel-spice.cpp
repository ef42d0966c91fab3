// chipmodel-spice: an ngspice deck of one cell of the chip model for a sequence of vectors.
#include "CellNetlist.h"
#include "SpiceDeck.h"
#include "SpiceOptions.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <sstream>

#ifndef KERBIT_PROJECT_VERSION
#error "the build defines KERBIT_PROJECT_VERSION"
#endif

namespace {

// The deck, with a note after its title line on how to run it and what it writes.
std::string deckText(const SpiceOptions& options) {
    // The deck is built in memory first, so a failure while building it throws before main has
    // opened, and thereby emptied, the output file.
    std::ostringstream deck;
    writeTransientDeck(deck, buildCellNetlist(options.circuit, options.cell, options.parameters),
                       options.parameters, options.vectors, options.timing);
    std::string text = deck.str();
    // SPICE takes the first line of a deck as its title whatever it holds, so the note has to go
    // after the first newline. If there were no newline, npos + 1 would wrap to 0 and the note
    // would go in front.
    size_t titleEnd = text.find('\n') + 1;
    std::string note = "* Written by chipmodel-spice. Run: ngspice -b <this file>. It writes\n"
                       "* tran.data: time, y0, y1, ... (output volts) and supply (amperes drawn\n"
                       "* from vdd), one row per vector, sampled at the end of its step.\n";
    return text.insert(titleEnd, note);
}

} // namespace

int main(int argc, char** argv) {
    std::string error;
    std::optional<SpiceOptions> parsed =
        parseSpiceOptions(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!parsed) {
        std::fprintf(stderr, "chipmodel-spice: %s\nTry 'chipmodel-spice --help'.\n", error.c_str());
        // Exit status 2 means bad usage; 1 is kept for a deck that could not be built or written.
        return 2;
    }
    if (parsed->help) {
        std::fputs(spiceUsage().c_str(), stdout);
        return 0;
    }
    if (parsed->version) {
        std::printf("chipmodel-spice %s\n", KERBIT_PROJECT_VERSION);
        return 0;
    }
    try {
        std::string text = deckText(*parsed);
        if (parsed->outputPath.empty()) {
            std::cout << text << std::flush;
            // The flush comes before this test so that a write error, such as a full disk behind a
            // redirection, shows in the stream state.
            if (!std::cout) {
                std::fprintf(stderr, "chipmodel-spice: cannot write the deck\n");
                return 1;
            }
            return 0;
        }
        std::ofstream file(parsed->outputPath, std::ios::binary | std::ios::trunc);
        file << text;
        // Closing writes out what is still buffered, so the check after it covers a failed open,
        // write or close alike.
        file.close();
        if (!file) {
            std::fprintf(stderr, "chipmodel-spice: cannot write %s: %s\n",
                         parsed->outputPath.c_str(), std::strerror(errno));
            return 1;
        }
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "chipmodel-spice: %s\n", failure.what());
        return 1;
    }
    return 0;
}
