// kerbitdiagnose's command line, parsed apart from what it makes happen.
#pragma once

#include "CommandLine.h"
#include "ModelParameters.h"
#include "Observations.h"

#include <string>
#include <string_view>
#include <vector>

enum class OutputForm { table, json, csv };

// One observation file as given: which option named it, in command-line order.
struct RunFile {
    std::string path;
    bool table = false; // --table; otherwise --voltage or --current
    Method method = Method::voltage;
};

struct DiagnoseOptions {
    bool grade = false; // --grade KEY SUBMISSION...
    std::string keyPath;
    std::vector<std::string> submissions;

    int circuit = -1;
    int cell = -1;
    bool allCells = false;    // every cell the defect-testing files hold, one dictionary for all
    std::string tablePattern; // --all-cells: each cell's -table result, "{cell}" its number
    std::vector<RunFile> runs;
    bool oneBoard = false;
    int next = 0;                      // 0: no next vectors
    std::string nextPath = "next.tst"; // where --next writes them
    int top = 10;                      // classes shown in the table; 0: all
    OutputForm form = OutputForm::table;
    ModelParameters parameters;
};

ProgramSpec diagnoseProgram(std::string_view version);

// Throws UsageError (without the program's name).
DiagnoseOptions readDiagnoseOptions(const CommandLine& line);
