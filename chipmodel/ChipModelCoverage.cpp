// chipmodel-coverage: the coverage the chip model predicts per circuit and defect class under
// exhaustive vectors, as a Markdown table; with -undetected, the cells no vector reveals; with
// --dwell-sweep, the cells whose answers change within a decade of the dwell time.
//   chipmodel-coverage [-undetected | --dwell-sweep] [NAME=VALUE ...]
#include "Catalogue.h"
#include "CellArguments.h"
#include "CellCoverage.h"
#include "DwellSweep.h"
#include "NetlistModel.h"

#include <cstdio>
#include <exception>
#include <string>

namespace {

// Running counts for one table row. main keeps one per circuit and defect class, and one per class
// that gathers over the circuits.
struct Tally {
    int cells = 0;
    int voltage = 0;
    int current = 0;
    int either = 0;

    // Counts one cell. A cell that both methods reveal raises voltage and current but raises
    // either just once, so either is not their sum: with 6 cells found by voltage, 5 by current
    // and 3 of those by both, either is 8.
    void add(const CellCoverage& c) {
        ++cells;
        voltage += c.byVoltage;
        current += c.byCurrent;
        either += c.byVoltage || c.byCurrent;
    }
};

std::string percent(int part, int whole) {
    char text[32];
    std::snprintf(text, sizeof text, "%d (%.1f %%)", part, whole ? 100.0 * part / whole : 0.0);
    return text;
}

// The circuit number comes as text so that the total rows can pass "all" in its place. The strings
// from percent() are temporaries that live until the printf call ends, so their c_str() pointers
// hold for the call but must not be kept.
void printRow(const char* number, const char* name, int defectClass, const Tally& t) {
    std::printf("| %s | %s | %d | %d | %s | %s | %s |\n", number, name, defectClass, t.cells,
                percent(t.voltage, t.cells).c_str(), percent(t.current, t.cells).c_str(),
                percent(t.either, t.cells).c_str());
}

// main matches the option spellings as literal text and prints its own short usage line on a bad
// argument, so a changed option has to be edited in all three places.
const char helpText[] =
    "Usage: chipmodel-coverage [-undetected | --dwell-sweep] [NAME=VALUE]...\n"
    "Print the coverage the chip model predicts per circuit and defect class under\n"
    "exhaustive vectors, by voltage, by current and by either, as a Markdown table.\n"
    "With -undetected, list instead the cells no vector reveals (circuit, cell,\n"
    "name).\n"
    "With --dwell-sweep, list instead the timing-sensitive cells: those whose answer\n"
    "to some step of the all-pairs sequence changes when dwellTime is a decade\n"
    "shorter or longer, as a Markdown table with the first such step.\n"
    "Each NAME=VALUE sets a model parameter, as kerbitsim --param does.\n"
    "\n"
    "      --dwell-sweep  list the timing-sensitive cells\n"
    "      --help         print this help and exit\n"
    "      --version      print the version and exit\n"
    "\n"
    "Examples:\n"
    "  chipmodel-coverage > coverage.md\n"
    "  chipmodel-coverage -undetected vdd=3.3\n"
    "  chipmodel-coverage --dwell-sweep temperature=125\n";

// "31.6 us", "1 ms".
std::string duration(double seconds) {
    char text[32];
    // The largest unit that leaves a value of at least 1 is chosen, with milliseconds as the top
    // and nanoseconds as the fallback: 2.5e-7 s fails both tests and prints as "250 ns".
    if (seconds >= 1e-3) {
        std::snprintf(text, sizeof text, "%.3g ms", seconds * 1e3);
    } else if (seconds >= 1e-6) {
        std::snprintf(text, sizeof text, "%.3g us", seconds * 1e6);
    } else {
        std::snprintf(text, sizeof text, "%.3g ns", seconds * 1e9);
    }
    return text;
}

// One row per timing-sensitive cell: its first step whose answer moves, and the answer byte
// at each swept dwell time.
void printDwellSweep(const ModelParameters& parameters) {
    std::printf("| No. | Circuit | Cell | Defect | Step | Input |");
    for (double dwell : sweptDwells(parameters)) {
        std::printf(" %s |", duration(dwell).c_str());
    }
    std::printf("\n|---|---|---|---|---|---|");
    // Markdown needs as many separator cells as header cells: six fixed ones, then one for each
    // swept dwell time.
    for (size_t k = 0; k < sweptDwells(parameters).size(); ++k) {
        std::printf("---|");
    }
    std::printf("\n");
    for (int circuit = 0; circuit < circuitCount(); ++circuit) {
        for (const DwellSensitivity& s : dwellSweep(circuit, parameters)) {
            // A cell without a defect name has a null pointer here, which is shown as "reference"
            // because %s must not be given null.
            const char* name = circuitTable[circuit].cells[s.cell].name;
            std::printf("| %d | %s | %d | %s | %d | 0x%02x |", circuit, circuitTable[circuit].name,
                        s.cell, name ? name : "reference", s.step, s.input);
            for (uint8_t answer : s.answers) {
                std::printf(" 0x%02x |", answer);
            }
            std::printf("\n");
        }
        // Flushing after each circuit lets finished rows appear while the next circuit is still
        // being computed, even when stdout is a pipe or a file.
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (int status = 0;
        answeredStandardOption(argc, argv, "chipmodel-coverage", helpText, &status)) {
        return status;
    }
    ModelParameters parameters;
    bool undetected = false;
    bool sweep = false;
    // Options and settings may come in any order. A setting splits at its first '=', so "vdd=3.3"
    // gives the name "vdd" and the value "3.3". The npos test has to come before the substr calls,
    // since npos + 1 wraps to 0 and would make the whole text the value.
    for (int i = 1; i < argc; ++i) {
        std::string text = argv[i];
        size_t equals = text.find('=');
        if (text == "-undetected") {
            undetected = true;
        } else if (text == "--dwell-sweep") {
            sweep = true;
        } else if (equals == std::string::npos ||
                   !setModelParameter(parameters, text.substr(0, equals),
                                      text.substr(equals + 1))) {
            std::fprintf(stderr, "usage: chipmodel-coverage [-undetected | --dwell-sweep] "
                                 "[NAME=VALUE ...]\n"
                                 "Try 'chipmodel-coverage --help'.\n");
            return 2;
        }
    }
    if (undetected && sweep) {
        std::fprintf(stderr, "chipmodel-coverage: -undetected and --dwell-sweep exclude each "
                             "other\nTry 'chipmodel-coverage --help'.\n");
        return 2;
    }
    // The parameters are checked together once all settings are in, so the order in which they
    // were given does not matter. Bad arguments and bad parameters exit with 2, an exception
    // during the computation with 1.
    if (std::string error = modelParameterError(parameters); !error.empty()) {
        std::fprintf(stderr, "chipmodel-coverage: %s\n", error.c_str());
        return 2;
    }
    try {
        if (sweep) {
            printDwellSweep(parameters);
            return std::ferror(stdout) ? 1 : 0;
        }
        // classes[k] and totals[k] belong together through k. Cells of a class not listed here
        // enter neither the rows nor the totals.
        const int classes[] = {2, 3, 4};
        Tally totals[3];
        if (!undetected) {
            std::printf(
                "| No. | Circuit | Class | Cells | Voltage | Current | Voltage or current |\n");
            std::printf("|---|---|---|---|---|---|---|\n");
        }
        for (int circuit = 0; circuit < circuitCount(); ++circuit) {
            // Computed once per circuit and then scanned once per class, which groups the output
            // by class within each circuit.
            std::vector<CellCoverage> cells = circuitCoverage(circuit, parameters);
            for (int k = 0; k < 3; ++k) {
                Tally tally;
                for (const CellCoverage& c : cells) {
                    if (c.defectClass != classes[k]) {
                        continue;
                    }
                    tally.add(c);
                    totals[k].add(c);
                    if (undetected && !c.byVoltage && !c.byCurrent) {
                        std::printf("%d %d %s\n", circuit, c.cell,
                                    circuitTable[circuit].cells[c.cell].name);
                    }
                }
                // A circuit with no cells of this class gets no row, while the "all" rows below
                // are printed even when their count is 0.
                if (tally.cells > 0 && !undetected) {
                    printRow(std::to_string(circuit).c_str(), circuitTable[circuit].name,
                             classes[k], tally);
                }
            }
        }
        for (int k = 0; k < 3 && !undetected; ++k) {
            printRow("all", "", classes[k], totals[k]);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "chipmodel-coverage: %s\n", error.what());
        return 1;
    }
    return 0;
}
