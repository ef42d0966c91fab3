// What was observed of one cell, read from the files kerbittest writes: a -table result (the
// outputs per vector), a defect-testing result (the cell's column of fault marks), or the
// printed rows of a -verify run (a verdict per output, or the current verdict, per vector).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class Method { voltage, current };

enum class RunForm {
    outputs,  // the outputs themselves, Y0 in bit 0 (-table)
    marks,    // 1 where the cell's answer differed from the reference cell's (defect testing)
    verdicts, // per output bit (voltage) or the pass bit (current), 1 where it differed (-verify)
};

struct ObservedRun {
    std::string path;
    Method method = Method::voltage;
    RunForm form = RunForm::outputs;
    std::vector<uint8_t> inputs;   // input bytes in the order applied, input A in bit 0
    std::vector<uint8_t> observed; // per vector, as `form` says
};

// A file that cannot be read as asked, or that belongs to another circuit or cell; the
// message names the file and says why.
struct ObservationError {
    std::string message;
};

// A -table result file of cell `cell` of `circuit`.
ObservedRun readTableRun(const std::string& path, int circuit);

// A defect-testing result file (-all_defects or -saf_defects; by current with -bicm) holding
// the cell's column, or the saved output of a -verify run of the cell: which one is told by
// the content.
ObservedRun readVerdictRun(const std::string& path, Method method, int circuit, int cell);

// The same from text already read (tests, and the readers above).
ObservedRun parseVerifyOutput(const std::string& path, const std::string& text, Method method,
                              int circuit, int cell);
bool looksLikeVerifyOutput(const std::string& text);

struct TstError;
// A TST reader's error as one line: "FILE:LINE: what", or "cannot open FILE".
std::string tstErrorMessage(const std::string& path, const TstError& error);

const char* methodName(Method method);
const char* formName(RunForm form);
