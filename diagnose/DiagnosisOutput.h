// The ranking as printed: a table for the terminal, or JSON, or CSV (docs/teaching.md gives
// both forms).
#pragma once

#include "Dictionary.h"
#include "Grading.h"
#include "Observations.h"
#include "Ranking.h"

#include <string>
#include <vector>

struct DiagnosisView {
    int circuit = 0;
    int cell = 0;
    const std::vector<ObservedRun>* runs = nullptr;
    const Dictionary* dictionary = nullptr;
    const std::vector<RankedClass>* classes = nullptr;
};

std::string diagnosisTable(const DiagnosisView& view, int top);
std::string diagnosisJson(const DiagnosisView& view);
std::string diagnosisCsv(const DiagnosisView& view);

// --all-cells: per cell, its first class and whether the cell's own catalogue defect is in it.
struct CellDiagnosis {
    int cell = 0;
    std::vector<RankedClass> classes;
};
std::string allCellsTable(const Dictionary& dictionary, const std::vector<CellDiagnosis>& cells);
std::string allCellsJson(const Dictionary& dictionary, const std::vector<CellDiagnosis>& cells);
std::string allCellsCsv(const Dictionary& dictionary, const std::vector<CellDiagnosis>& cells);

// True when the first class holds a defect that catalogue cell `cell` carries.
bool firstClassHoldsCell(const Dictionary& dictionary, const RankedClass& first, int cell);

// The class's defect names joined by ", ", at most `limit` of them and then "... (N more)".
std::string classNames(const Dictionary& dictionary, const RankedClass& ranked, size_t limit);

// The grades one a row, then a summary per student and for the whole class.
std::string gradingTable(const std::vector<Grade>& grades);
std::string gradingCsv(const std::vector<Grade>& grades);

const char* defectClassName(uint8_t defectClass);
std::string jsonString(const std::string& text);
std::string csvField(const std::string& text);
