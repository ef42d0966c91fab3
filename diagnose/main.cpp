// kerbitdiagnose: which defect a cell behaves like, from what kerbittest observed of it; and
// the grading of students' diagnoses of mystery boards.
#include "AtomicWrite.h"
#include "Catalogue.h"
#include "DiagnoseOptions.h"
#include "DiagnosisOutput.h"
#include "Dictionary.h"
#include "Grading.h"
#include "NextVectors.h"
#include "Observations.h"
#include "ProgramMain.h"
#include "TerminationSignals.h"
#include "Ranking.h"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

#ifndef KERBIT_VERSION
// Turns observation files into a ranked list of defect classes, or student submissions into
// grades, depending on one option. A diagnosis reads the runs of a cell, builds a dictionary from
// them, ranks its classes against the same runs and prints the result. Whether the first class
// fits is judged only after printing, so an unexplained cell still gets its output before a
// ProgramError ends the run. Errors from the observation and answer key readers are rethrown as
// ProgramError, the one failure type the functions here pass on themselves.
#define KERBIT_VERSION "unknown"
#endif

namespace {

void writeWholeFile(const std::string& path, const std::string& text) {
    std::string reason;
    if (!writeFileAtomically(path, text, &reason)) {
        throw ProgramError(reason);
    }
}

void print(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}

// Collects the runs of one cell: the file named by the pattern first, then the listed files in
// their given order. The cell number selects the pattern's file and is passed on for verdict
// files; table files are read without it.
std::vector<ObservedRun> readRuns(const DiagnoseOptions& options, int cell) {
    std::vector<ObservedRun> runs;
    try {
        if (!options.tablePattern.empty()) {
            std::string path = options.tablePattern;
            // The 6 is the length of "{cell}", so "t{cell}.txt" becomes "t12.txt" for cell 12. The
            // pattern must contain the placeholder, as replace throws std::out_of_range on npos,
            // which the catch below does not take.
            path.replace(path.find("{cell}"), 6, std::to_string(cell));
            runs.push_back(readTableRun(path, options.circuit));
        }
        for (const RunFile& file : options.runs) {
            runs.push_back(file.table
                               ? readTableRun(file.path, options.circuit)
                               : readVerdictRun(file.path, file.method, options.circuit, cell));
        }
    } catch (const ObservationError& error) {
        throw ProgramError(error.message);
    }
    return runs;
}

// The dictionary depends on the vectors and forms alone, so one serves every cell.
int diagnoseAllCells(const DiagnoseOptions& options) {
    std::vector<CellDiagnosis> cells;
    Dictionary dictionary;
    std::vector<ObservedRun> dictionaryRuns;
    const Circuit& record = circuitTable[options.circuit];
    // Cell 0 is left out: a cellCount of 5 gives cells 1 to 4.
    for (int cell = 1; cell < record.cellCount; ++cell) {
        std::vector<ObservedRun> runs;
        try {
            runs = readRuns(options, cell);
        } catch (const ProgramError& error) {
            // The match is on the wording of the message, so rewording it where it is raised would
            // turn a skipped cell into a fatal error.
            if (std::string(error.what()).find("has no column") != std::string::npos) {
                continue; // a cell the files do not hold (stuck-at defects only)
            }
            throw;
        }
        // Built from the first cell whose runs could be read, then reused for the cells after it.
        if (dictionary.entries.empty()) {
            dictionary =
                buildDictionary(options.circuit, options.parameters, runs, options.oneBoard);
        }
        cells.push_back(CellDiagnosis{cell, rankClasses(dictionary, runs)});
    }
    if (cells.empty()) {
        // With cells skipped, cell 1 was among them, so reading it again throws its own message.
        // The general error below is reached only if this read succeeds, as when the circuit has
        // no cell to loop over.
        readRuns(options, 1); // says why
        throw ProgramError("the files hold no cell of circuit " + std::to_string(options.circuit));
    }
    print(options.form == OutputForm::json  ? allCellsJson(dictionary, cells)
          : options.form == OutputForm::csv ? allCellsCsv(dictionary, cells)
                                            : allCellsTable(dictionary, cells));
    int unexplained = 0;
    for (const CellDiagnosis& cell : cells) {
        // Only the front class is looked at, which relies on rankClasses putting the best fit
        // first and returning at least one class.
        unexplained += cell.classes.front().disagreements > 0 ? 1 : 0;
    }
    if (unexplained > 0) {
        // Empties the stdio buffer before the throw, so the results come out ahead of the error.
        std::fflush(stdout);
        throw ProgramError("no single defect explains " + std::to_string(unexplained) + " of the " +
                           std::to_string(cells.size()) + " cells");
    }
    return 0;
}

int diagnose(const DiagnoseOptions& options) {
    if (options.allCells) {
        return diagnoseAllCells(options);
    }
    const std::vector<ObservedRun> runs = readRuns(options, options.cell);
    const Dictionary dictionary =
        buildDictionary(options.circuit, options.parameters, runs, options.oneBoard);
    const std::vector<RankedClass> classes = rankClasses(dictionary, runs);
    // The view holds pointers to the locals above and must not outlive this function.
    const DiagnosisView view{options.circuit, options.cell, &runs, &dictionary, &classes};
    switch (options.form) {
    case OutputForm::table:
        print(diagnosisTable(view, options.top));
        break;
    case OutputForm::json:
        print(diagnosisJson(view));
        break;
    case OutputForm::csv:
        print(diagnosisCsv(view));
        break;
    }
    const RankedClass& first = classes.front();
    if (first.disagreements > 0) {
        std::fflush(stdout);
        // The throw also skips the choice of further vectors, which makes sense only for a class
        // that fits the observations.
        throw ProgramError("no single defect explains this; the nearest candidates disagree with " +
                           std::to_string(first.disagreements) + " observation" +
                           (first.disagreements == 1 ? "" : "s") + ": " +
                           classNames(dictionary, first, 6));
    }
    if (options.next > 0) {
        std::vector<const char*> names;
        // Entry 0 is passed as a null pointer instead of its name: entries 0 and 3 give a null and
        // the name of entry 3. The other pointers borrow from the dictionary, which must stay
        // alive and unchanged during the search.
        for (int e : first.entries) {
            names.push_back(e == 0 ? nullptr
                                   : dictionary.entries[static_cast<size_t>(e)].name.c_str());
        }
        // A large class of cells with loops takes seconds: say how far it got, on a terminal.
        const bool tell = isatty(STDERR_FILENO) != 0;
        const std::vector<uint8_t> vectors = chooseNextVectors(
            options.circuit, names, options.parameters, options.next, [&](size_t chosen) {
                if (tell) {
                    std::fprintf(stderr, "\rkerbitdiagnose: %zu of at most %d vectors chosen",
                                 chosen, options.next);
                }
            });
        if (tell) {
            // Returns to the start of the progress line and erases it, so later messages begin on
            // an empty line.
            std::fputs("\r\033[K", stderr);
        }
        // Finding nothing to split is no failure: the status is 0 and no file is written.
        if (vectors.empty()) {
            std::fprintf(stderr,
                         "kerbitdiagnose: no vector tells the first class apart; %s not written\n",
                         options.nextPath.c_str());
            return 0;
        }
        writeWholeFile(options.nextPath, nextVectorsFile(options.circuit, vectors));
        // The hint goes to stdout, where it would spoil JSON or CSV, so only the table form gets
        // it.
        if (options.form == OutputForm::table) {
            std::printf("\n%zu vectors to split the first class written to %s; run them with\n"
                        "kerbittest -circuit %d -single_defect %d -table %s\n",
                        vectors.size(), options.nextPath.c_str(), options.circuit, options.cell,
                        options.nextPath.c_str());
        }
    }
    return 0;
}

int grade(const DiagnoseOptions& options) {
    AnswerKey key;
    try {
        key = readAnswerKey(options.keyPath);
    } catch (const GradingError& error) {
        throw ProgramError(error.message);
    }
    std::vector<Grade> grades;
    // One grader serves the submissions of all files.
    Grader grader(key, options.parameters);
    for (const std::string& path : options.submissions) {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            // One unreadable file ends the grading before any grade is printed, including those of
            // files already read.
            throw ProgramError("cannot open " + path);
        }
        std::ostringstream text;
        text << in.rdbuf();
        std::vector<Grade> invalid;
        for (const Submission& submission : parseSubmissions(path, text.str(), invalid)) {
            grades.push_back(grader.grade(submission));
        }
        // Entries the parser rejected follow the graded ones of the same file, so the output keeps
        // the order of the files but not that of the entries within one.
        grades.insert(grades.end(), invalid.begin(), invalid.end());
    }
    print(options.form == OutputForm::csv ? gradingCsv(grades) : gradingTable(grades));
    int ungraded = 0;
    for (const Grade& g : grades) {
        // Reasons go to stderr and leave the table or CSV on stdout intact; a single invalid grade
        // is enough to make the exit status 1.
        if (g.verdict == Verdict::invalid) {
            std::fprintf(stderr, "kerbitdiagnose: %s\n", g.reason.c_str());
            ++ungraded;
        }
    }
    return ungraded == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    // Files are put in place whole (AtomicWrite), so a signal can end the process at once.
    endOnTerminationSignals();
    return runProgram(diagnoseProgram(KERBIT_VERSION), argc, argv, [](const CommandLine& line) {
        const DiagnoseOptions options = readDiagnoseOptions(line);
        return options.grade ? grade(options) : diagnose(options);
    });
}
