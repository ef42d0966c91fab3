// Grading students' diagnoses of mystery boards against the answer key kerbitsim wrote.
#pragma once

#include "ModelParameters.h"

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

// board, circuit, cell
using CellKey = std::tuple<int, int, int>;

struct AnswerKey {
    std::map<CellKey, std::string> defects; // the defect each mystery cell carries
};

struct Submission {
    std::string where; // FILE:LINE
    std::string student;
    int board = 0, circuit = 0, cell = 0;
    std::vector<std::string> named;       // one defect, or several the student could not tell apart
    std::vector<std::string> vectorFiles; // none: graded under exhaustive vectors
};

enum class Verdict { right, notNarrowed, wrong, invalid };

struct Grade {
    Submission submission;
    Verdict verdict = Verdict::invalid;
    std::string truth;  // the key's defect
    int classSize = 0;  // of the true defect's class under the vectors
    std::string reason; // why a submission could not be graded
};

struct GradingError {
    std::string message;
};

// The key file: "board,circuit,cell,defect" lines after '#' comments and the header.
AnswerKey readAnswerKey(const std::string& path);
AnswerKey parseAnswerKey(const std::string& path, const std::string& text);

// Submission files: "student,board,circuit,cell,defect[,vectors]" with an optional header.
// The defect field may name several defects, and the vectors field several TST files (each a
// run from a board's power-up, relative to the submission file), separated by ';'. A line that does
// not fit is returned as an invalid grade rather than ending the grading.
std::vector<Submission> parseSubmissions(const std::string& path, const std::string& text,
                                         std::vector<Grade>& invalid);

// Right: every named defect is in the true defect's equivalence class under the vectors
// applied (the submission's vector file, or else all vectors of the circuit in counting
// order), told apart by everything the board shows (outputs and the current verdict). Not
// narrowed: some are, and some others that the vectors tell apart from it. Wrong: none is.
//
// A Grader keeps every candidate's answers per circuit and vectors, so that a class of students
// costs one dictionary per circuit, not one per submission.
class Grader {
  public:
    Grader(const AnswerKey& key, const ModelParameters& parameters)
        : key_(key), parameters_(parameters) {}
    Grade grade(const Submission& submission);

  private:
    // The answers over each run in turn, each run from power-up.
    const std::vector<uint8_t>& answers(int circuit, const std::vector<std::vector<uint8_t>>& runs,
                                        const std::string& name);

    const AnswerKey& key_;
    ModelParameters parameters_;
    std::map<std::pair<int, std::vector<std::vector<uint8_t>>>,
             std::map<std::string, std::vector<uint8_t>>>
        answers_;
    std::map<int, std::vector<std::string>> candidates_; // names per circuit
};

// One submission graded on its own.
Grade gradeSubmission(const AnswerKey& key, const Submission& submission,
                      const ModelParameters& parameters);

const char* verdictName(Verdict verdict);
