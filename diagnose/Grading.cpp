/*
 * Reads an answer key and students' submissions, and grades each submission by simulation rather
 * than by comparing defect names. A bad key line throws GradingError and ends the reading, while a
 * bad submission line becomes an invalid grade and the rest go on. Grader::grade looks up the true
 * defect, settles the input vectors, and then compares simulated answers: two defects count as the
 * same when their answers agree over all the runs. Grader::answers caches those answers. A Grader
 * holds the key by reference, so the key must outlive it.
 */
#include "Grading.h"

#include "Candidates.h"
#include "Catalogue.h"
#include "Dictionary.h"
#include "Observations.h"
#include "OptionValues.h"
#include "PatternSet.h"
#include "TstError.h"
#include "TstReader.h"

#include <fstream>
#include <sstream>

namespace {

// Fields come back trimmed, "\r" included, so files with CRLF line ends read the same. An empty
// line gives no fields.
std::vector<std::string> splitFields(const std::string& line, char separator) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, separator)) {
        const size_t first = field.find_first_not_of(" \t\r");
        const size_t last = field.find_last_not_of(" \t\r");
        fields.push_back(first == std::string::npos ? "" : field.substr(first, last - first + 1));
    }
    // getline yields nothing after a final separator, so the empty last field is added here: "a,
    // b," gives "a", "b" and "". Without it a line with an empty defect would be reported for its
    // field count instead.
    if (!line.empty() && line.back() == separator) {
        fields.emplace_back();
    }
    return fields;
}

bool isBlankOrComment(const std::string& line) {
    const size_t first = line.find_first_not_of(" \t\r");
    return first == std::string::npos || line[first] == '#';
}

std::optional<int> number(const std::string& text, int max) {
    const auto value = wholeNumber(text, 0, max);
    return value ? std::optional<int>(static_cast<int>(*value)) : std::nullopt;
}

// Keeps the slash, so a file name can be appended directly: "runs/s.csv" gives "runs/", and
// "s.csv" gives "", which leaves names relative to the working directory.
std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// Two inputs give 0, 1, 2, 3. The order matters, since a cell's state carries from one vector to
// the next.
std::vector<uint8_t> exhaustiveInputs(int circuit) {
    std::vector<uint8_t> inputs;
    for (unsigned v = 0; v < (1u << circuitTable[circuit].inputCount); ++v) {
        inputs.push_back(static_cast<uint8_t>(v));
    }
    return inputs;
}

std::vector<uint8_t> fileInputs(int circuit, const std::string& path) {
    const Circuit& record = circuitTable[circuit];
    PatternSet set = primedPatternSet(-1, -1);
    // Rethrown as GradingError, the one type that grade() catches to turn an unusable file into an
    // invalid grade.
    try {
        readTstResultFile(set, path, true);
    } catch (const TstError& error) {
        throw GradingError{tstErrorMessage(path, error)};
    }
    // Checked before the rows are read, because the loop below takes the circuit's input count of
    // characters from each row.
    if (set.inputCount != record.inputCount) {
        throw GradingError{path + ": vectors of " + std::to_string(set.inputCount) +
                           " inputs, but circuit " + std::to_string(circuit) + " has " +
                           std::to_string(record.inputCount)};
    }
    std::vector<uint8_t> inputs;
    for (int v = 0; v < set.vectorCount; ++v) {
        unsigned byte = 0;
        const std::string_view text = rowText((*set.vectors)[static_cast<size_t>(v)]);
        // The first character ends up as the highest bit: "011" goes 0, 1, 3.
        for (int k = 0; k < record.inputCount; ++k) {
            byte = (byte << 1) | (text[static_cast<size_t>(k)] == '1' ? 1u : 0u);
        }
        inputs.push_back(static_cast<uint8_t>(byte));
    }
    return inputs;
}

} // namespace

const char* verdictName(Verdict verdict) {
    switch (verdict) {
    case Verdict::right:
        return "right";
    case Verdict::notNarrowed:
        return "right but not narrowed";
    case Verdict::wrong:
        return "wrong";
    default:
        return "invalid";
    }
}

// The path serves only for messages; nothing is opened here, so a key can be parsed from memory.
AnswerKey parseAnswerKey(const std::string& path, const std::string& text) {
    AnswerKey key;
    std::istringstream lines(text);
    std::string line;
    int lineNumber = 0;
    while (std::getline(lines, line)) {
        ++lineNumber;
        if (isBlankOrComment(line) || line.starts_with("board,")) {
            continue;
        }
        const std::vector<std::string> fields = splitFields(line, ',');
        const auto board = fields.size() == 4 ? number(fields[0], 255) : std::nullopt;
        // The circuit is settled before the cell, whose upper limit comes from that circuit's
        // table entry. A bad circuit leaves the cell empty too, which is why the test below need
        // not name the circuit.
        const auto circuit =
            fields.size() == 4 ? number(fields[1], circuitCount() - 1) : std::nullopt;
        const auto cell =
            circuit ? number(fields[2], circuitTable[*circuit].cellCount - 1) : std::nullopt;
        if (!board || !cell || fields[3].empty()) {
            throw GradingError{path + ":" + std::to_string(lineNumber) +
                               ": not a key line (board,circuit,cell,defect)"};
        }
        // If a cell occurs twice in the key, the later line replaces the earlier one.
        key.defects[{*board, *circuit, *cell}] = fields[3];
    }
    if (key.defects.empty()) {
        throw GradingError{path + ": no key lines in it (is it kerbitsim's --mystery-key file?)"};
    }
    return key;
}

AnswerKey readAnswerKey(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw GradingError{"cannot open " + path};
    }
    std::ostringstream text;
    text << in.rdbuf();
    return parseAnswerKey(path, text.str());
}

std::vector<Submission> parseSubmissions(const std::string& path, const std::string& text,
                                         std::vector<Grade>& invalid) {
    std::vector<Submission> submissions;
    std::istringstream lines(text);
    std::string line;
    int lineNumber = 0;
    while (std::getline(lines, line)) {
        ++lineNumber;
        if (isBlankOrComment(line) || line.starts_with("student,")) {
            continue;
        }
        Submission submission;
        submission.where = path + ":" + std::to_string(lineNumber);
        const std::vector<std::string> fields = splitFields(line, ',');
        std::string problem;
        submission.student = fields.empty() ? "" : fields[0]; // so the summary counts it
        if (fields.size() != 5 && fields.size() != 6) {
            problem = std::to_string(fields.size()) +
                      " fields, not student,board,circuit,cell,defect[,vectors]";
        } else {
            submission.student = fields[0];
            const auto board = number(fields[1], 255);
            const auto circuit = number(fields[2], circuitCount() - 1);
            const auto cell =
                circuit ? number(fields[3], circuitTable[*circuit].cellCount - 1) : std::nullopt;
            // Empty names are dropped, so "Q/vdd;;Q/gnd" names two defects and ";" names none.
            for (const std::string& name : splitFields(fields[4], ';')) {
                if (!name.empty()) {
                    submission.named.push_back(name);
                }
            }
            // Only the first problem is reported. The circuit is tested before the cell, since an
            // unknown circuit also leaves the cell empty and would otherwise be blamed on the
            // cell.
            if (submission.student.empty()) {
                problem = "no student named";
            } else if (!board) {
                problem = "board '" + fields[1] + "' is not a board number (0 to 255)";
            } else if (!circuit) {
                problem = "circuit '" + fields[2] + "' is not a circuit number (0 to " +
                          std::to_string(circuitCount() - 1) + ")";
            } else if (!cell) {
                problem = "circuit " + fields[2] + " has no cell '" + fields[3] + "'";
            } else if (submission.named.empty()) {
                problem = "no defect named";
            } else {
                submission.board = *board;
                submission.circuit = *circuit;
                submission.cell = *cell;
                if (fields.size() == 6) {
                    for (const std::string& file : splitFields(fields[5], ';')) {
                        if (!file.empty()) {
                            // A path starting with '/' is kept; another is joined to the
                            // submission file's folder, so "v.tst" named in "hw/s.csv" becomes
                            // "hw/v.tst".
                            submission.vectorFiles.push_back(
                                file.front() == '/' ? file : folderOf(path) + file);
                        }
                    }
                }
            }
        }
        // The verdict is left at its default, invalid. The copied submission keeps the student and
        // the names found, but board, circuit and cell stay 0.
        if (!problem.empty()) {
            Grade grade;
            grade.submission = submission;
            grade.reason = submission.where + ": " + problem;
            invalid.push_back(grade);
            continue;
        }
        submissions.push_back(submission);
    }
    return submissions;
}

// The cache goes when this Grader does; to grade many submissions, keep one Grader and call
// grade() on it.
Grade gradeSubmission(const AnswerKey& key, const Submission& submission,
                      const ModelParameters& parameters) {
    Grader grader(key, parameters);
    return grader.grade(submission);
}

// The reference stays valid through later calls, as inserting into a std::map does not move its
// elements.
const std::vector<uint8_t>& Grader::answers(int circuit,
                                            const std::vector<std::vector<uint8_t>>& runs,
                                            const std::string& name) {
    std::map<std::string, std::vector<uint8_t>>& known = answers_[{circuit, runs}];
    auto found = known.find(name);
    if (found == known.end()) {
        std::vector<uint8_t> all;
        // A separate simulateCell call per run restarts the cell from power-up. Joining the
        // answers lets a single comparison of two vectors cover all the runs.
        for (const std::vector<uint8_t>& inputs : runs) {
            const std::vector<uint8_t> answers =
                simulateCell(circuit, name == "none" ? nullptr : name.c_str(), parameters_, inputs);
            all.insert(all.end(), answers.begin(), answers.end());
        }
        found = known.emplace(name, std::move(all)).first;
    }
    return found->second;
}

// The early returns leave the verdict invalid and put the cause in reason. The checks run before
// any simulation, so an unknown name never reaches the simulator.
Grade Grader::grade(const Submission& submission) {
    Grade grade;
    grade.submission = submission;
    const auto found = key_.defects.find({submission.board, submission.circuit, submission.cell});
    if (found == key_.defects.end()) {
        grade.reason = submission.where + ": board " + std::to_string(submission.board) +
                       ", circuit " + std::to_string(submission.circuit) + ", cell " +
                       std::to_string(submission.cell) + " is not in the key";
        return grade;
    }
    grade.truth = found->second;
    const int circuit = submission.circuit;
    const std::vector<Candidate> candidates = candidateDefects(circuit, parameters_);
    // "none": the student says the cell behaves as a cell without defect.
    for (const std::string& name : submission.named) {
        if (name != "none" && findCandidate(circuit, candidates, name, parameters_) < 0) {
            grade.reason = submission.where + ": '" + name + "' names no defect of circuit " +
                           std::to_string(circuit);
            return grade;
        }
    }
    std::vector<std::vector<uint8_t>> inputs;
    try {
        for (const std::string& file : submission.vectorFiles) {
            inputs.push_back(fileInputs(circuit, file));
        }
        // No vector files means a single run over all input combinations.
        if (inputs.empty()) {
            inputs.push_back(exhaustiveInputs(circuit));
        }
    } catch (const GradingError& error) {
        grade.reason = submission.where + ": " + error.message;
        return grade;
    }
    const std::vector<uint8_t> truth = answers(circuit, inputs, grade.truth);
    // Counts the candidates that these vectors cannot tell from the true defect, whatever the
    // student named.
    for (const Candidate& candidate : candidates) {
        grade.classSize += answers(circuit, inputs, candidate.name) == truth ? 1 : 0;
    }
    int inClass = 0;
    for (const std::string& name : submission.named) {
        inClass += answers(circuit, inputs, name) == truth ? 1 : 0;
    }
    // If "Q/vdd;Q/gnd" is named and only Q/vdd answers like the truth, inClass is 1 of 2: not
    // narrowed. A name given twice counts on both sides, so it does not change the verdict.
    grade.verdict = inClass == 0                                           ? Verdict::wrong
                    : inClass == static_cast<int>(submission.named.size()) ? Verdict::right
                                                                           : Verdict::notNarrowed;
    return grade;
}
