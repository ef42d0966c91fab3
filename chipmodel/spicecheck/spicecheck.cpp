// spicecheck: the chip model's cells as ngspice decks, and the model's own answers to compare
// them with (scripts/spice-check.py runs both).
//   spicecheck [NAME=VALUE ...] cells
//   spicecheck [NAME=VALUE ...] timing
//   spicecheck [NAME=VALUE ...] dc-deck|dc-model|tran-deck|tran-model CIRCUIT CELL
// NAME is a model parameter or a transient timing field (stepTime, edgeTime, unitCapacitance).
#include "Catalogue.h"
#include "CellArguments.h"
#include "CellNetlist.h"
#include "ModelAnswers.h"
#include "SpiceDeck.h"
#include "VectorSequence.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>

namespace {

struct Settings {
    ModelParameters parameters;
    TransientTiming timing;
};

// DC vectors: every input byte once. Transient: the cell's own seeded walk over every ordered
// pair of bytes, then random triples.
std::vector<uint8_t> vectorsOf(int circuit, int cell, bool transient) {
    int inputs = circuitTable[circuit].inputCount;
    return transient ? seededWalk(inputs, walkSeed(circuit, cell)) : exhaustiveVectors(inputs);
}

void dcDeck(const Settings& s, int circuit, int cell) {
    writeDcDeck(std::cout, buildCellNetlist(circuit, cell, s.parameters), s.parameters,
                vectorsOf(circuit, cell, false));
}

void tranDeck(const Settings& s, int circuit, int cell) {
    writeTransientDeck(std::cout, buildCellNetlist(circuit, cell, s.parameters), s.parameters,
                       vectorsOf(circuit, cell, true), s.timing);
}

// As the DC deck solves each vector from scratch, each vector from power-up.
void dcModel(const Settings& s, int circuit, int cell) {
    printModelAnswers(
        std::cout, modelAnswersFromPowerUp(circuit, cell, s.parameters, vectorsOf(circuit, cell, false)));
}

void tranModel(const Settings& s, int circuit, int cell) {
    printModelAnswers(std::cout,
                      modelAnswers(circuit, cell, s.parameters, vectorsOf(circuit, cell, true)));
}

struct CellCommand {
    const char* name;
    void (*run)(const Settings&, int circuit, int cell);
};

const CellCommand cellCommands[] = {
    {"dc-deck", dcDeck},
    {"dc-model", dcModel},
    {"tran-deck", tranDeck},
    {"tran-model", tranModel},
};

// "cell <circuit> <cell> circuit <name> class <c> sequential|combinational inputs <n>
// outputs <m> name <defect name, - for the reference>"
void listCells(const Settings& s) {
    for (int circuit = 0; circuit < circuitCount(); ++circuit) {
        const Circuit& c = circuitTable[circuit];
        for (int cell = 0; cell < c.cellCount; ++cell) {
            bool sequential = buildCellNetlist(circuit, cell, s.parameters).sequential;
            std::cout << "cell " << circuit << ' ' << cell << " circuit " << c.name << " class "
                      << int{c.cells[cell].defectClass}
                      << (sequential ? " sequential" : " combinational") << " inputs "
                      << int{c.inputCount} << " outputs " << int{c.outputCount} << " name "
                      << (c.cells[cell].name ? c.cells[cell].name : "-") << '\n';
        }
    }
}

// "dwellTime <s> inputEdgeTime <s> unitCapacitance <F>": the timing the transient decks use.
void printTiming(const Settings& s) {
    TransientTiming timing = resolvedTiming(s.timing, s.parameters);
    std::printf("dwellTime %.12g inputEdgeTime %.12g unitCapacitance %.12g\n", timing.stepTime,
                timing.edgeTime, timing.unitCapacitance);
}

int usage() {
    std::fputs(
        "usage: spicecheck [NAME=VALUE ...] cells|timing\n"
        "       spicecheck [NAME=VALUE ...] dc-deck|dc-model|tran-deck|tran-model CIRCUIT CELL\n",
        stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    Settings settings;
    const int argument = takeSettings(
        argc, argv, "spicecheck", [&](const std::string& name, const std::string& value) {
            return setModelParameter(settings.parameters, name, value) ||
                   setTransientTiming(settings.timing, name, value);
        });
    if (argument < 0) {
        return 2;
    }
    if (argument >= argc) {
        return usage();
    }
    try {
        if (std::strcmp(argv[argument], "cells") == 0 && argc - argument == 1) {
            listCells(settings);
            return std::cout.good() ? 0 : 1;
        }
        if (std::strcmp(argv[argument], "timing") == 0 && argc - argument == 1) {
            printTiming(settings);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        int circuit = 0;
        int cell = 0;
        if (argc - argument != 3 || !parseCellNumber(argv[argument + 1], &circuit) ||
            !parseCellNumber(argv[argument + 2], &cell)) {
            return usage();
        }
        for (const CellCommand& command : cellCommands) {
            if (std::strcmp(argv[argument], command.name) == 0) {
                command.run(settings, circuit, cell);
                std::cout.flush();
                return std::cout.good() ? 0 : 1;
            }
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "spicecheck: %s\n", error.what());
        return 1;
    }
    return usage();
}
