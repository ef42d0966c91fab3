/*
 * Builds the reports of a diagnosis and of grading as strings: tables for people, JSON and CSV for
 * programs. Ranked classes hold indices into the dictionary's entries, and the diagnosis reports
 * look up names and cells through them. The order of the classes is taken as given: position plus
 * one is the rank, and classes without disagreements are expected in front. The reports on all
 * cells use just the front class of each cell and share one test for whether it holds the cell's
 * own defect. Writing the text out is left to the caller.
 */
#include "DiagnosisOutput.h"

#include "Catalogue.h"

#include <cstdio>
#include <map>

namespace {

// The values pass through C variable arguments, so strings go in as c_str() and each conversion
// must match its argument's type. The buffer bounds the result at 511 characters.
std::string format(const char* pattern, auto... values) {
    char text[512];
    std::snprintf(text, sizeof text, pattern, values...);
    return text;
}

std::string runsLine(const std::vector<ObservedRun>& runs) {
    std::string text;
    for (const ObservedRun& run : runs) {
        // Empty text marks the first run, which gets no separator. A run of outputs has no method
        // worth naming, so it reads like "12 vectors, outputs (t.tst)", while the others show
        // method and form.
        text += (text.empty() ? "" : "; ") + std::to_string(run.inputs.size()) + " vectors, " +
                (run.form == RunForm::outputs
                     ? std::string("outputs")
                     : std::string(methodName(run.method)) + " " + formName(run.form)) +
                " (" + run.path + ")";
    }
    return text;
}

std::string joined(const std::vector<int>& numbers, const char* separator) {
    std::string text;
    for (int number : numbers) {
        text += (text.empty() ? "" : separator) + std::to_string(number);
    }
    return text;
}

} // namespace

const char* defectClassName(uint8_t defectClass) {
    if (defectClass == 0) {
        return "none";
    }
    // The bits are tested in order: a value with both bits set reads as stuck-at, and a nonzero
    // value with neither reads as open.
    return (defectClass & defectStuckAt) ? "stuck-at"
           : (defectClass & defectShort) ? "short"
                                         : "open";
}

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    // Unsigned, because a signed char would make bytes from 0x80 up negative and send them into
    // the control-character branch. As it is, UTF-8 text passes through unchanged.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            out += format("\\u%04x", c);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string csvField(const std::string& text) {
    // Plain fields stay unquoted. A separator, quote or line break forces quotes, and inner quotes
    // are doubled: a"b becomes "a""b".
    if (text.find_first_of(",\"\n\r") == std::string::npos) {
        return text;
    }
    std::string out = "\"";
    for (char c : text) {
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    }
    return out + "\"";
}

// Cuts long classes for the tables: 15 entries with a limit of 12 give twelve names and ", ... (3
// more)". The JSON and CSV reports don't use it and list every name.
std::string classNames(const Dictionary& dictionary, const RankedClass& ranked, size_t limit) {
    std::string text;
    for (size_t k = 0; k < ranked.entries.size() && k < limit; ++k) {
        text +=
            (k == 0 ? "" : ", ") + dictionary.entries[static_cast<size_t>(ranked.entries[k])].name;
    }
    if (ranked.entries.size() > limit) {
        text += format(", ... (%zu more)", ranked.entries.size() - limit);
    }
    return text;
}

std::string diagnosisTable(const DiagnosisView& view, int top) {
    const Circuit& record = circuitTable[view.circuit];
    const std::vector<RankedClass>& classes = *view.classes;
    size_t consistent = 0;
    // Stops at the first class with a disagreement, so the count is right only if the classes come
    // sorted with the consistent ones first.
    while (consistent < classes.size() && classes[consistent].disagreements == 0) {
        ++consistent;
    }
    std::string text = format("Circuit %d (%s), cell %d: %s\n", view.circuit, record.name,
                              view.cell, runsLine(*view.runs).c_str());
    // One entry of the dictionary is the defect-free cell, hence the minus one. The dictionary
    // must hold at least that entry, as the unsigned size would wrap at zero.
    text += format("%zu candidate defects and the defect-free cell, in %zu classes; %zu consistent "
                   "with every observation.\n\n",
                   view.dictionary->entries.size() - 1, classes.size(), consistent);
    text += "rank  disagree  size  defects\n";
    // 0 shows everything; otherwise top is capped by what exists. With 30 classes and top 10, the
    // note below reports 20 more.
    const size_t shown = top == 0 ? classes.size() : std::min(classes.size(), size_t(top));
    for (size_t k = 0; k < shown; ++k) {
        text +=
            format("%4zu  %8d  %4zu  %s\n", k + 1, classes[k].disagreements,
                   classes[k].entries.size(), classNames(*view.dictionary, classes[k], 12).c_str());
    }
    if (shown < classes.size()) {
        text += format("(%zu more classes; --top 0 shows all)\n", classes.size() - shown);
    }
    return text;
}

std::string diagnosisJson(const DiagnosisView& view) {
    const std::vector<RankedClass>& classes = *view.classes;
    std::string text = format("{\n  \"circuit\": %d,\n  \"cell\": %d,\n", view.circuit, view.cell);
    text += "  \"runs\": [";
    for (size_t r = 0; r < view.runs->size(); ++r) {
        const ObservedRun& run = (*view.runs)[r];
        // The separator goes before each item but the first, so no trailing comma can arise and an
        // empty list is still valid JSON. The path is free text and needs escaping.
        text += std::string(r == 0 ? "\n" : ",\n") + "    {\"path\": " + jsonString(run.path) +
                ", \"method\": \"" +
                (run.form == RunForm::outputs ? "outputs" : methodName(run.method)) +
                "\", \"form\": \"" + formName(run.form) +
                "\", \"vectors\": " + std::to_string(run.inputs.size()) + "}";
    }
    text += "\n  ],\n";
    text += format("  \"candidates\": %zu,\n", view.dictionary->entries.size() - 1);
    // The front class is the best one, so it alone decides; without classes the answer is false.
    text += std::string("  \"explained\": ") +
            (!classes.empty() && classes.front().disagreements == 0 ? "true" : "false") + ",\n";
    text += "  \"classes\": [";
    for (size_t k = 0; k < classes.size(); ++k) {
        // Unlike the table, this lists all classes, whatever --top says.
        text += format("%s    {\"rank\": %zu, \"disagreements\": %d, \"defects\": [",
                       k == 0 ? "\n" : ",\n", k + 1, classes[k].disagreements);
        for (size_t m = 0; m < classes[k].entries.size(); ++m) {
            const DictionaryEntry& entry =
                view.dictionary->entries[static_cast<size_t>(classes[k].entries[m])];
            text += (m == 0 ? "" : ", ") + std::string("{\"name\": ") + jsonString(entry.name) +
                    ", \"class\": \"" + defectClassName(entry.defectClass) +
                    "\", \"catalogueCells\": [" + joined(entry.catalogueCells, ", ") + "]}";
        }
        text += "]}";
    }
    text += "\n  ]\n}\n";
    return text;
}

// Gives one row per candidate, so members of a class repeat its rank and disagreements. A class of
// three at rank 2 yields three rows starting with 2.
std::string diagnosisCsv(const DiagnosisView& view) {
    std::string text = "rank,disagreements,defect,class,catalogue_cells\n";
    const std::vector<RankedClass>& classes = *view.classes;
    for (size_t k = 0; k < classes.size(); ++k) {
        for (int e : classes[k].entries) {
            const DictionaryEntry& entry = view.dictionary->entries[static_cast<size_t>(e)];
            // Cells are joined by blanks rather than commas, which keeps them in one column
            // without quotes.
            text += format("%zu,%d,", k + 1, classes[k].disagreements) + csvField(entry.name) +
                    "," + defectClassName(entry.defectClass) + "," +
                    joined(entry.catalogueCells, " ") + "\n";
        }
    }
    return text;
}

namespace {

std::string namedText(const Submission& submission) {
    std::string text;
    for (const std::string& name : submission.named) {
        // A semicolon keeps the list within one CSV field without forcing quotes.
        text += (text.empty() ? "" : ";") + name;
    }
    return text;
}

struct Tally {
    // Indexed by the numeric value of Verdict. gradingTable prints 0 to 3 under right, not
    // narrowed, wrong and invalid, so the enumerators must keep that order, and a fifth would need
    // a wider array.
    int counts[4] = {0, 0, 0, 0};
};

} // namespace

std::string gradingTable(const std::vector<Grade>& grades) {
    std::string text = "student             board  circuit  cell  verdict                 named / "
                       "key (class size)\n";
    // The map orders the summary by student name, while the rows above it keep the order of the
    // grades.
    std::map<std::string, Tally> tallies;
    Tally all;
    for (const Grade& grade : grades) {
        const Submission& s = grade.submission;
        // An invalid submission shows its reason in place of names, key and class size.
        const std::string detail =
            grade.verdict == Verdict::invalid
                ? grade.reason
                : namedText(s) + " / " + grade.truth + " (" + std::to_string(grade.classSize) + ")";
        text += format("%-18s  %5d  %7d  %4d  %-22s  %s\n", s.student.c_str(), s.board, s.circuit,
                       s.cell, verdictName(grade.verdict), detail.c_str());
        // A student's first grade creates a tally of zeros, which is then raised.
        ++tallies[s.student].counts[static_cast<int>(grade.verdict)];
        ++all.counts[static_cast<int>(grade.verdict)];
    }
    text += "\nstudent             right  not narrowed  wrong  invalid\n";
    for (const auto& [student, tally] : tallies) {
        text += format("%-18s  %5d  %12d  %5d  %7d\n", student.c_str(), tally.counts[0],
                       tally.counts[1], tally.counts[2], tally.counts[3]);
    }
    text += format("%-18s  %5d  %12d  %5d  %7d\n", "(all)", all.counts[0], all.counts[1],
                   all.counts[2], all.counts[3]);
    return text;
}

std::string gradingCsv(const std::vector<Grade>& grades) {
    std::string text = "student,board,circuit,cell,named,verdict,key,class_size,reason\n";
    for (const Grade& grade : grades) {
        const Submission& s = grade.submission;
        // The class size of an invalid submission is left empty rather than 0, but its comma
        // stays, so each row has the header's nine columns.
        text +=
            csvField(s.student) + format(",%d,%d,%d,", s.board, s.circuit, s.cell) +
            csvField(namedText(s)) + "," + verdictName(grade.verdict) + "," +
            csvField(grade.truth) + "," +
            (grade.verdict == Verdict::invalid ? std::string() : std::to_string(grade.classSize)) +
            "," + csvField(grade.reason) + "\n";
    }
    return text;
}

// True when any entry of the class lists the cell. One match is enough, because the members of a
// class cannot be told apart by the vectors applied.
bool firstClassHoldsCell(const Dictionary& dictionary, const RankedClass& first, int cell) {
    for (int e : first.entries) {
        for (int carrier : dictionary.entries[static_cast<size_t>(e)].catalogueCells) {
            if (carrier == cell) {
                return true;
            }
        }
    }
    return false;
}

std::string allCellsTable(const Dictionary& dictionary, const std::vector<CellDiagnosis>& cells) {
    const Circuit& record = circuitTable[dictionary.circuit];
    std::string text = "cell  own  disagree  size  first class\n";
    int found = 0;
    for (const CellDiagnosis& cell : cells) {
        // front() needs at least one class, so a cell without any must not be passed in; the JSON
        // and CSV versions rely on this too.
        const RankedClass& first = cell.classes.front();
        const bool own = firstClassHoldsCell(dictionary, first, cell.cell);
        // Counts the "yes" rows for the closing line, for example 9 of 10 cells.
        found += own ? 1 : 0;
        text +=
            format("%4d  %-3s  %8d  %4zu  %s\n", cell.cell, own ? "yes" : "no", first.disagreements,
                   first.entries.size(), classNames(dictionary, first, 8).c_str());
    }
    text += format("\n%d of %zu cells of circuit %d (%s) have their catalogue defect in the first "
                   "class.\n",
                   found, cells.size(), dictionary.circuit, record.name);
    return text;
}

std::string allCellsJson(const Dictionary& dictionary, const std::vector<CellDiagnosis>& cells) {
    std::string text = format("{\n  \"circuit\": %d,\n  \"cells\": [", dictionary.circuit);
    for (size_t k = 0; k < cells.size(); ++k) {
        const RankedClass& first = cells[k].classes.front();
        // Reports only the best class of each cell; a disagreement count above 0 means that no
        // candidate explained that cell fully.
        text += format("%s    {\"cell\": %d, \"disagreements\": %d, \"ownDefectFirst\": %s, "
                       "\"firstClass\": [",
                       k == 0 ? "\n" : ",\n", cells[k].cell, first.disagreements,
                       firstClassHoldsCell(dictionary, first, cells[k].cell) ? "true" : "false");
        for (size_t m = 0; m < first.entries.size(); ++m) {
            text += (m == 0 ? "" : ", ") +
                    jsonString(dictionary.entries[static_cast<size_t>(first.entries[m])].name);
        }
        text += "]}";
    }
    return text + "\n  ]\n}\n";
}

std::string allCellsCsv(const Dictionary& dictionary, const std::vector<CellDiagnosis>& cells) {
    std::string text = "cell,own_defect_first,disagreements,defect\n";
    for (const CellDiagnosis& cell : cells) {
        const RankedClass& first = cell.classes.front();
        // Worked out once per cell and repeated on its rows: "yes" says that the class holds the
        // cell's defect, not that the defect named on that row is the one.
        const char* own = firstClassHoldsCell(dictionary, first, cell.cell) ? "yes" : "no";
        for (int e : first.entries) {
            text += format("%d,%s,%d,", cell.cell, own, first.disagreements) +
                    csvField(dictionary.entries[static_cast<size_t>(e)].name) + "\n";
        }
    }
    return text;
}
