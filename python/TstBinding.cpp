/*
 * Presents TST files to Python as objects with read-only properties, built either by reading a
 * file or from bit arrays. Reading checks the path, primes a pattern set with the expected column
 * counts, lets the reader fill it and, when a circuit is given, checks the results against that
 * circuit. Each object then carries its pattern set, which the array helpers translate into fresh
 * numpy arrays whenever a property is read. Writing hands the same set to the TST writer. Priming
 * must precede reading, and the fit check must follow it.
 */
#include "TstBinding.h"

#include "CatalogueBinding.h"
#include "ResultFit.h"
#include "StrictValues.h"
#include "TstReader.h"
#include "TstWriter.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <string>
#include <vector>

namespace {

using ByteArray = py::array_t<uint8_t>;

// Counts by vectorCount and not by the table's size, because the table can hold an extra empty
// row. A negative count becomes 0 here, before the cast to size_t could turn it into a huge
// number.
size_t rowCount(const PatternSet& set) {
    return set.vectors ? static_cast<size_t>(std::max(set.vectorCount, 0)) : 0;
}

// Columns [from, from + count) of every vector as 0/1; ValueError for any other character.
ByteArray bitColumns(const PatternSet& set, int from, int count, const char* what) {
    const size_t rows = rowCount(set);
    const auto columns = static_cast<size_t>(std::max(count, 0));
    ByteArray array({rows, columns});
    // This view does no bounds checks; the loops below must stay within the `rows` and `columns`
    // the array was made with.
    auto out = array.mutable_unchecked<2>();
    for (size_t k = 0; k < rows; ++k) {
        const std::string_view text = rowText((*set.vectors)[k]);
        for (size_t j = 0; j < columns; ++j) {
            const size_t at = static_cast<size_t>(from) + j;
            // A text that ends early yields '\0', reported as "nothing". With `from` 3 and j 1 the
            // character at 4 is wanted, which a text of four characters lacks. The message gives
            // j, the column within the block, not the place in the text.
            const char c = at < text.size() ? text[at] : '\0';
            if (c != '0' && c != '1')
                throw py::value_error(
                    "vector " + std::to_string(k) + " holds " +
                    (c == '\0' ? std::string("nothing") : "'" + std::string(1, c) + "'") + " in " +
                    what + " column " + std::to_string(j));
            out(k, j) = c == '1';
        }
    }
    return array;
}

// Marks as 0/1 detections, or as the mark characters themselves.
ByteArray markRows(const std::vector<std::string_view>& rows, size_t width, bool asMarks) {
    ByteArray array({rows.size(), width});
    auto out = array.mutable_unchecked<2>();
    for (size_t k = 0; k < rows.size(); ++k)
        for (size_t j = 0; j < width; ++j) {
            const char mark = j < rows[k].size() ? rows[k][j] : 'X';
            // Any mark other than X counts as a detection, the character '0' included.
            out(k, j) = asMarks ? static_cast<uint8_t>(mark) : mark != 'X';
        }
    return array;
}

} // namespace

// The row count follows the vectors, not the table, so both array forms line up with the inputs
// and outputs. The views in `rows` own no text; they are used up by markRows while `file` is still
// there.
py::object faultTableArray(const TstFile& file, bool asMarks) {
    const PatternSet& set = file.set;
    // Without a table: one empty row per vector.
    std::vector<std::string_view> rows(static_cast<size_t>(std::max(set.vectorCount, 0)));
    // Stops at the shorter of the two: surplus table rows are ignored, and vectors without a table
    // row keep an empty view, which markRows reads as all X.
    if (set.faultTable)
        for (size_t k = 0; k < rows.size() && k < set.faultTable->size(); ++k)
            rows[k] = rowText((*set.faultTable)[k], static_cast<size_t>(set.faultCount));
    // Without a table the width is 0, so the caller gets an array of shape (vectors, 0) and not
    // None.
    return markRows(rows, set.faultTable ? static_cast<size_t>(set.faultCount) : 0, asMarks);
}

py::object faultSummaryArray(const TstFile& file, bool asMarks) {
    if (!file.set.faultSummary)
        return py::none();
    // The summary is treated as a table of one row so that it follows the same mark rules; taking
    // row 0 then makes it one-dimensional.
    const ByteArray rows =
        markRows({*file.set.faultSummary}, static_cast<size_t>(file.set.faultCount), asMarks);
    return rows[py::int_(0)];
}

// Builds the set that a file with these vectors would give: inputs first, outputs after them, as
// characters. `inputsName` is only the name used for the inputs in error messages.
PatternSet setFromBits(const py::object& inputs, const py::object& outputs,
                       const char* inputsName) {
    const IntegerValues in = checkedIntegers(inputs, 2, inputsName, bitRule);
    const size_t rows = in.shape[0];
    const size_t ins = in.shape[1];
    // Stands for missing outputs: the right number of rows with no columns, so the row check
    // passes and the copy loop never reads its empty values.
    IntegerValues out{{rows, 0}, {}};
    if (!outputs.is_none())
        out = checkedIntegers(outputs, 2, "outputs", bitRule);
    // The copy loop indexes the outputs by the row number of the inputs, so unequal row counts
    // would read past the end.
    if (out.shape[0] != rows)
        throw py::value_error("outputs must have a row for each of the " + std::to_string(rows) +
                              " vectors, not " + std::to_string(out.shape[0]));
    const size_t outs = out.shape[1];
    PatternSet set;
    set.inputCount = static_cast<int32_t>(ins);
    set.outputCount = static_cast<int32_t>(outs);
    set.width = static_cast<int32_t>(ins + outs);
    set.vectorCount = static_cast<int32_t>(rows);
    // As the reader leaves a file: one more, empty, row.
    set.vectors = CharTable(rows + 1, std::string(ins + outs + 1, '\0'));
    for (size_t k = 0; k < rows; ++k)
        for (size_t j = 0; j < ins + outs; ++j) {
            // Both sources are flat and in row order. With 3 inputs and 2 outputs, row 1 column 4
            // reads out.values[1 * 2 + 4 - 3], index 3, the second output of that row.
            const uint8_t bit = j < ins ? in.values[k * ins + j] : out.values[k * outs + j - ins];
            (*set.vectors)[k][j] = bit ? '1' : '0';
        }
    return set;
}

py::object coverageFigures(const TstFile& file) {
    const PatternSet& set = file.set;
    // A fault count below 1 would make the percentage a division by zero, so such a file has no
    // figures.
    if (!set.faultSummary || set.faultCount < 1)
        return py::none();
    const int points = coveragePoints(*set.faultSummary, set.faultCount);
    // With 8 tested defects and 12 points this gives (12, 16, 75.0).
    return py::make_tuple(points, 2 * set.faultCount, 100.0 * points / (2.0 * set.faultCount));
}

namespace {

py::object optionalText(const std::optional<std::string>& text) {
    return text ? py::str(*text) : py::object(py::none());
}

// Both branches fill a primed set. The circuit branch primes it with the circuit's own column
// counts, the other with -1 for both counts.
TstFile readFile(const py::object& pathGiven, const py::object& circuit,
                 std::optional<int> defects) {
    const std::string path = checkedPath(pathGiven);
    TstFile file;
    if (circuit.is_none()) {
        // A mask means nothing without a circuit's cells, so the call is refused before the file
        // is opened.
        if (defects)
            throw py::value_error("defects needs a circuit to select from");
        file.set = primedPatternSet(-1, -1);
        readTstResultFile(file.set, path, true);
        return file;
    }
    // Resolved before reading, because the counts for priming come from the table entry at this
    // index.
    const int index = circuitIndex(circuit);
    file.circuit = index;
    file.set = primedPatternSet(circuitTable[index].inputCount, circuitTable[index].outputCount);
    readTstResultFile(file.set, path, true);
    // Needs the filled set, so it comes after the read. What it returns becomes the `defects`
    // property, which may be None.
    file.defects = requireFittingResults(file.set, index, defects, path);
    return file;
}

// The writer reports success as 0; any other result becomes an OSError. The error is set through
// the C API first, because error_already_set carries on whatever Python error is pending.
void writeFile(const TstFile& file, const py::object& pathGiven) {
    const std::string path = checkedPath(pathGiven);
    if (writeTstFile(file.set, path) == 0)
        return;
    PyErr_SetString(PyExc_OSError, ("cannot write the TST file " + path).c_str());
    throw py::error_already_set();
}

} // namespace

// The property getters run on each access and build new arrays and lists. Changing a returned
// array therefore leaves the file object untouched, and a loop over its elements should fetch the
// property once.
void bindTst(py::module_& module) {
    py::class_<TstFile>(module, "TstFile",
                        "The content of one TST file: vectors, generator and analyzer values and, "
                        "in a result file, the fault table, the fault summary and the coverage.")
        .def_property_readonly(
            "circuit",
            [](const TstFile& file) -> py::object {
                return file.circuit ? py::cast(CircuitRef{*file.circuit}) : py::none();
            },
            "The circuit whose rules the file was read with, or None.")
        .def_property_readonly(
            "defects",
            [](const TstFile& file) -> py::object {
                return file.defects ? py::int_(*file.defects) : py::object(py::none());
            },
            "The defect mask (ALL_DEFECTS or SAF_DEFECTS) whose selection of the circuit the "
            "fault table's columns are; None without a circuit or without results.")
        .def_property_readonly(
            "vector_count", [](const TstFile& file) { return file.set.vectorCount; },
            "The number of vectors.")
        .def_property_readonly(
            "input_count", [](const TstFile& file) { return file.set.inputCount; },
            "The number of input columns of the vectors.")
        .def_property_readonly(
            "output_count", [](const TstFile& file) { return file.set.outputCount; },
            "The number of output columns (the last columns of a vector).")
        .def_property_readonly(
            "width", [](const TstFile& file) { return file.set.width; },
            "The number of characters of a vector; 0 or less when the file has no vector.")
        .def_property_readonly(
            "vectors",
            [](const TstFile& file) {
                // Copied into strings of their own, which pybind11's stl.h support turns into a
                // Python list. The bound is rowCount, so the extra empty row does not show up.
                std::vector<std::string> texts;
                for (size_t k = 0; k < rowCount(file.set); ++k)
                    texts.emplace_back(rowText((*file.set.vectors)[k]));
                return texts;
            },
            "Each vector's text as stored: inputs as 0/1, the output letters turned into 0/1.")
        .def_property_readonly(
            "inputs",
            [](const TstFile& file) {
                return bitColumns(file.set, 0, file.set.inputCount, "input");
            },
            "The input columns, uint8 array of 0 and 1, one row per vector; column 0 is the "
            "first (most significant) input.")
        .def_property_readonly(
            "outputs",
            [](const TstFile& file) {
                const PatternSet& set = file.set;
                // Outputs are the last columns: with a width of 5 and 2 outputs they start at
                // column 3. Without vectors the start may be negative, but then there is no row to
                // read.
                return bitColumns(set, set.width - set.outputCount, set.outputCount, "output");
            },
            "The output columns as the file holds them (uint8, 0 and 1, one row per vector). "
            "kerbittest writes a truth table's outputs Y0 first and defect testing's Y(n-1) first.")
        .def_property_readonly(
            "fault_count", [](const TstFile& file) { return file.set.faultCount; },
            "The number of tested defects (fault-table columns); 0 when the file has no results.")
        .def_property_readonly(
            "fault_table", [](const TstFile& file) { return faultTableArray(file, false); },
            "The .TABLE section: uint8 array, one row per vector and one column per tested cell, "
            "1 where the vector detects that cell's defect, 0 where not (mark X). Column c is the "
            "c-th cell of Circuit.selected_cells(defects).")
        .def_property_readonly(
            "table_marks", [](const TstFile& file) { return faultTableArray(file, true); },
            "The .TABLE marks themselves as character codes (X, 0, 1 or &).")
        .def_property_readonly(
            "fault_marks", [](const TstFile& file) { return faultSummaryArray(file, false); },
            "The .FAULTS row: uint8 array, one entry per tested cell, 1 when some vector "
            "detects the defect; None when the file has no such row.")
        .def_property_readonly(
            "summary_marks", [](const TstFile& file) { return faultSummaryArray(file, true); },
            "The .FAULTS marks themselves as character codes; None without that row.")
        .def_property_readonly(
            "coverage", &coverageFigures,
            "The .COVERAGE figures (points, maximum, percent) as the writer computes them; "
            "each tested defect is worth two points. None without a fault summary.")
        .def_property_readonly(
            "generator_initial_state",
            [](const TstFile& file) { return optionalText(file.set.generatorInitialState); },
            "The generator block's .INITIAL_STATE bits as text, or None.")
        .def_property_readonly(
            "generator_polynomial",
            [](const TstFile& file) { return optionalText(file.set.generatorPolynomial); },
            "The generator block's .POLYNOMIAL bits as text, or None.")
        .def_property_readonly(
            "analyzer_initial_state",
            [](const TstFile& file) { return optionalText(file.set.analyzerInitialState); },
            "The analyzer block's .INITIAL_STATE bits as text, or None.")
        .def_property_readonly(
            "analyzer_polynomial",
            [](const TstFile& file) { return optionalText(file.set.analyzerPolynomial); },
            "The analyzer block's .POLYNOMIAL bits as text, or None.")
        .def_property_readonly(
            "signature", [](const TstFile& file) { return optionalText(file.set.signature); },
            "The analyzer block's .SIGNATURE bits as text, or None.")
        .def_static(
            "from_arrays",
            [](const py::object& inputs, const py::object& outputs) {
                // Both optionals stay empty: a file made from arrays has no circuit, and so no
                // defect selection either.
                return TstFile{setFromBits(inputs, outputs, "inputs"), std::nullopt, std::nullopt};
            },
            py::arg("inputs"), py::arg("outputs") = py::none(),
            "A new file of vectors from integer arrays of 0 and 1 (floats are refused): "
            "`inputs` one row per vector (column 0 the first input), `outputs` as many rows or "
            "None. write() writes the outputs as H and L.")
        .def("write", &writeFile, py::arg("path"),
             "Writes the file to `path` (str, bytes or os.PathLike) as kerbittest writes its "
             "results: the target is replaced whole or left as it was. OSError when it cannot "
             "be written, ValueError for a path with a NUL byte.")
        .def("__repr__", [](const TstFile& file) {
            return "<kerbit.TstFile " + std::to_string(file.set.vectorCount) + " vectors, " +
                   std::to_string(file.set.faultCount) + " tested defects>";
        });

    // `defects` can be given only by keyword, so a third positional argument raises TypeError.
    // None arrives as an empty std::optional, which lets readFile tell a missing mask from one of
    // 0.
    module.def("read_tst", &readFile, py::arg("path"), py::arg("circuit") = py::none(),
               py::kw_only(), py::arg("defects") = py::none(),
               "Reads a TST file, result sections included. With `circuit` (a number or a "
               "Circuit) the vectors are checked against its input and output counts exactly as "
               "kerbittest checks them, and a fault table must have a column for each cell of "
               "its selection by `defects`, or without that of ALL_DEFECTS or SAF_DEFECTS "
               "(kerbittest -all_defects, -saf_defects); without a circuit, the counts are "
               "taken from the first vector. `path` is a str, bytes or os.PathLike. TstError on "
               "a bad file, with the reader's message and line; ValueError for a path with a "
               "NUL byte.");
}
