// Runs from Python are the tool's own run modes over its runTest, and differ from a
// kerbittest run only in what surrounds each chunk: the pause releases the interpreter, Ctrl-C
// is looked at, and a failing call raises instead of printing.
#include "Runs.h"

#include "CatalogueBinding.h"
#include "DefectTesting.h"
#include "Errors.h"
#include "Protocol.h"
#include "RunTest.h"
#include "TruthTable.h"
#include "TstBinding.h"
#include "VectorFit.h"
#include "Verify.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <thread>

namespace {

using ByteArray = py::array_t<uint8_t>;

// What a run reports between cells.
struct Progress {
    py::object callback; // None, or callable(cells_done, cells_in_all)
    int done = 0;
    int total = 0;

    // The count goes up before the call, so with 3 cells the callback sees (1, 3), (2, 3) and (3,
    // 3). An exception it raises ends the run.
    void cellDone() {
        ++done;
        if (!callback.is_none())
            callback(done, total);
    }
};

// The three setters return a status because ExchangeCalls asks for one, but a failure leaves as
// StatusError, so the value returned is KERBIT_OK. The lock covers this one call; calls for
// another board can come between two steps of a run.
int setColumn(KerbitHandle handle, uint8_t block, const uint8_t* columns, uint32_t length) {
    DeviceLock lock;
    checkStatus("kerbitSetColumn", kerbitSetColumn(handle, block, columns, length));
    return KERBIT_OK;
}

int setRow(KerbitHandle handle, uint8_t block, const uint8_t* rows, uint32_t length) {
    DeviceLock lock;
    checkStatus("kerbitSetRow", kerbitSetRow(handle, block, rows, length));
    return KERBIT_OK;
}

int setInput(KerbitHandle handle, uint8_t block, const uint8_t* inputs, uint32_t length) {
    DeviceLock lock;
    checkStatus("kerbitSetInput", kerbitSetInput(handle, block, inputs, length));
    return KERBIT_OK;
}

// The chip's pause between storing a chunk and reading its answers, as in kerbittest; other
// Python threads run meanwhile (their boards too: the device lock is held per library call,
// never across the pause), and a Ctrl-C that came in ends the run here.
void pauseAndCheck() {
    {
        // The block ends before the signal check, as PyErr_CheckSignals needs the interpreter
        // lock. Python runs signal handlers in the main thread, so in a run started from another
        // thread the check finds nothing.
        py::gil_scoped_release released;
        std::this_thread::sleep_for(kChunkPause);
    }
    if (PyErr_CheckSignals() != 0)
        throw py::error_already_set();
}

int getOutput(KerbitHandle handle, uint8_t block, uint8_t* buffer, uint32_t length,
              uint32_t* count) {
    int status = 0;
    {
        // The order matters: the device lock first, then the interpreter lock is given up for the
        // read. On the way out the interpreter lock is taken back while the device lock is still
        // held. That cannot deadlock, since a thread waiting in DeviceLock has given up the
        // interpreter lock.
        DeviceLock lock;
        py::gil_scoped_release released;
        status = kerbitGetOutput(handle, block, buffer, length, count);
    }
    // A signal during the read fails it; the signal is what the caller wants to hear of.
    if (status != KERBIT_OK && PyErr_CheckSignals() != 0)
        throw py::error_already_set();
    checkStatus("kerbitGetOutput", status);
    return KERBIT_OK;
}

// The entries go by position, and the three setters share one signature: with column and row
// swapped this would still compile, but address the wrong cells.
const ExchangeCalls pythonCalls = {setColumn, setRow, setInput, pauseAndCheck, getOutput};

// One run on a board: the board is in use throughout (no other call may take it), while the
// device lock is taken call by call; Ctrl-C closes it.
struct Run {
    Board& board;
    // Points into the board's device list, which close() refuses to release while `running` is
    // set.
    DeviceEntry& entry;
    int circuit;
    bool bicm;
    Progress progress;
    std::vector<ResultBytes> answers; // of each cell run, in the order the mode ran them

    // The cells of the tool's run mode go through here.
    CellRun cellRun() {
        // The function holds `this`, so the Run has to stay in place while the mode works; runOn
        // keeps it as a local for that time. The mode chooses the cell, the inputs and the masking
        // of each call, while the board, circuit and `bicm` are fixed by the Run.
        return [this](int cell, std::span<const uint8_t> inputs, bool masking) {
            std::optional<ResultBytes> results =
                runTestWith(pythonCalls, entry, circuit, cell, inputs, masking, bicm);
            // getOutput raises on failure, so runTest always has results here.
            answers.push_back(*results);
            progress.cellDone();
            return results;
        };
    }
};

// A mode returns false only for a failed read or a missing reference cell, both raised before.
void requireCompleted(bool completed) {
    if (!completed)
        throw std::runtime_error("the run ended without results");
}

// Wraps one run: use() refuses a closed or busy board, the `bicm` state is set for the circuit's
// block, the board is marked as running, and `body` gets a Run. However `body` ends, `running`
// goes back to false, or the board would refuse later use and could not be closed. `cells` is the
// total that the progress callback is told.
template <class Body>
auto runOn(Board& board, int circuit, bool bicm, const py::object& callback, int cells, Body body) {
    DeviceEntry& entry = board.use();
    {
        // The lock has a block of its own, so it is free again before the run, whose calls take it
        // one by one. A failure here throws before `running` is set and leaves nothing to undo.
        DeviceLock lock;
        checkStatus("kerbitSetBicmState",
                    kerbitSetBicmState(entry.handle, circuitTable[circuit].block, bicm ? 1 : 0));
    }
    Run run{board, entry, circuit, bicm, Progress{callback, 0, cells}, {}};
    board.running = true;
    try {
        auto result = body(run);
        board.running = false;
        return result;
    } catch (py::error_already_set& error) {
        // Cleared before close(), which refuses a board in a run. The Python error is kept in
        // `error` and rethrown, so the caller still gets the KeyboardInterrupt.
        board.running = false;
        if (error.matches(PyExc_KeyboardInterrupt))
            board.close();
        throw;
    } catch (...) {
        // Other failures, a StatusError from a device call among them, leave the board open.
        board.running = false;
        throw;
    }
}

// The vectors of a run, fitted to the circuit as kerbittest fits a file's.
TstFile vectorsFor(int circuit, const py::object& vectors) {
    const Circuit& chosen = circuitTable[circuit];
    TstFile file;
    file.circuit = circuit;
    if (py::isinstance<TstFile>(vectors)) {
        // The set is copied, because the run lays it out anew and hands it back with the results;
        // the caller's TstFile stays as it was.
        file.set = vectors.cast<const TstFile&>().set;
        // A file may have more input columns than the circuit but not fewer, while an array has to
        // match exactly: for 3 inputs a file with 5 columns passes, one with 2 is refused, and an
        // array needs 3. A file without vectors passes with any number of columns.
        if (file.set.vectorCount > 0 && file.set.inputCount < chosen.inputCount)
            throw py::value_error("the vectors have " + std::to_string(file.set.inputCount) +
                                  " input columns; circuit " + std::to_string(circuit) + " (" +
                                  chosen.name + ") has " + std::to_string(chosen.inputCount) +
                                  " inputs");
    } else {
        file.set = setFromBits(vectors, py::none(), "vectors");
        if (file.set.inputCount != chosen.inputCount)
            throw py::value_error("the vectors have " + std::to_string(file.set.inputCount) +
                                  " columns; circuit " + std::to_string(circuit) + " (" +
                                  chosen.name + ") has " + std::to_string(chosen.inputCount) +
                                  " inputs");
    }
    fitVectorsToCircuit(file.set, circuit);
    return file;
}

// The set laid out for writing, as kerbittest writes its results back.
void layOutForWriting(PatternSet& set, int circuit) {
    // Called once the mode has finished, since the new counts replace those the vectors came with.
    // A circuit with 3 inputs and 2 outputs gets width 5 and no extra columns.
    const Circuit& chosen = circuitTable[circuit];
    set.inputCount = chosen.inputCount;
    set.extraCount = 0;
    set.outputCount = chosen.outputCount;
    set.width = chosen.inputCount + chosen.outputCount;
}

ByteArray bytesArray(const ResultBytes& bytes) {
    // Without a base object py::array_t copies the data, so the array does not depend on the
    // vector, which goes away with the Run.
    return ByteArray(static_cast<py::ssize_t>(bytes.size()), bytes.data());
}

// Bit `first + k` of each byte as column k, for `count` columns.
ByteArray bitsArray(const ResultBytes& bytes, int first, int count) {
    // For the byte 0x05, with `first` 1 and `count` 2, the row is 0, 1: bit 1 is clear and bit 2
    // is set. mutable_unchecked does no bounds checks, so the loops must keep to the shape given
    // here.
    ByteArray array({bytes.size(), static_cast<size_t>(count)});
    auto out = array.mutable_unchecked<2>();
    for (size_t k = 0; k < bytes.size(); ++k)
        for (int j = 0; j < count; ++j)
            out(k, j) = (bytes[k] >> (first + j)) & 1u;
    return array;
}

// Per vector, the bits in which two cells' answers differ.
ResultBytes differingBits(const ResultBytes& measured, const ResultBytes& expected) {
    // Both cells must have run over the same vectors, as the length comes from `measured` and
    // `expected` is read just as far. 0x07 against 0x05 gives 0x02: bit 1 differs.
    ResultBytes differing(measured.size());
    for (size_t k = 0; k < measured.size(); ++k)
        differing[k] = measured[k] ^ expected[k];
    return differing;
}

ByteArray passBits(const ResultBytes& bytes) {
    ResultBytes bits(bytes.size());
    for (size_t k = 0; k < bytes.size(); ++k)
        bits[k] = bytes[k] & 1u;
    return bytesArray(bits);
}

// runVerify and runDefectTest call this for its check alone, so that a circuit without a reference
// cell is refused before the board is touched.
int referenceOf(int circuit) {
    const int reference = referenceCell(circuit);
    if (reference < 0)
        throw py::value_error("circuit " + std::to_string(circuit) + " has no reference cell");
    return reference;
}

// The arrays are copies made at the end of the run, so a result can still be read after the board
// is closed.
struct TruthTable {
    CellRef cell;
    bool bicm;
    ByteArray raw;
    py::object referenceRaw;
    ByteArray outputs;
    ByteArray passed;
    ByteArray differs;
    TstFile tst;
};

struct Verification {
    CellRef cell;
    bool bicm;
    ByteArray reference;
    ByteArray measured;
    ByteArray failed;
};

struct DefectTest {
    CircuitRef circuit;
    int defects;
    bool bicm;
    // cells[c] belongs to column c of `measured` and to position c of the fault summary in `tst`.
    // The `escaped` property relies on this order.
    std::vector<CellRef> cells;
    ByteArray reference;
    ByteArray measured;
    TstFile tst;
};

TruthTable runTruthTable(Board& board, const py::object& circuitGiven, const py::object& cellGiven,
                         const py::object& vectors, bool bicm, const py::object& progress) {
    // The arguments are resolved before runOn, so a wrong circuit, cell or vector set raises
    // without a device call. The circuit comes first because cellIndex reads the table with it.
    const int circuit = circuitIndex(circuitGiven);
    const int cell = cellIndex(circuit, cellGiven);
    const Circuit& chosen = circuitTable[circuit];
    const int reference = referenceCell(circuit);
    // The reference cell itself, or a cell of a circuit without one, has nothing to be compared
    // with. The run then covers one cell, and reference_raw is None.
    const bool compared = reference >= 0 && cell != reference;
    TstFile file = vectorsFor(circuit, vectors);
    return runOn(board, circuit, bicm, progress, compared ? 2 : 1, [&](Run& run) {
        requireCompleted(printTruthTableWith(run.cellRun(), circuit, cell, bicm, file.set));
        layOutForWriting(file.set, circuit);
        // The cell first, then the reference cell when it is another.
        const ResultBytes& measured = run.answers[0];
        const ResultBytes* expected = compared ? &run.answers[1] : nullptr;
        // Zeros of the same length give `differs` the shape of `outputs` when there is no
        // comparison.
        const ResultBytes differing =
            expected ? differingBits(measured, *expected) : ResultBytes(measured.size(), 0);
        return TruthTable{CellRef{circuit, cell},
                          bicm,
                          bytesArray(measured),
                          expected ? py::object(bytesArray(*expected)) : py::object(py::none()),
                          bitsArray(measured, 1, chosen.outputCount),
                          passBits(measured),
                          bitsArray(differing, 1, chosen.outputCount),
                          std::move(file)};
    });
}

Verification runVerify(Board& board, const py::object& circuitGiven, const py::object& cellGiven,
                       const py::object& vectors, bool bicm, const py::object& progress) {
    const int circuit = circuitIndex(circuitGiven);
    const int cell = cellIndex(circuit, cellGiven);
    referenceOf(circuit);
    TstFile file = vectorsFor(circuit, vectors);
    return runOn(board, circuit, bicm, progress, 2, [&](Run& run) {
        requireCompleted(verifyCellWith(run.cellRun(), circuit, cell, bicm, file.set));
        // The reference cell first, then the cell.
        const ResultBytes& expected = run.answers[0];
        const ResultBytes& measured = run.answers[1];
        // Masked results have Y0 in bit 0, so the bits are read from 0 here, and not from 1 as in
        // the raw bytes of a truth table. With 2 outputs, 1 expected and 3 measured differ by 2,
        // which gives the row 0, 1: Y1 fails.
        const int verdicts = bicm ? 1 : circuitTable[circuit].outputCount;
        return Verification{CellRef{circuit, cell}, bicm, bytesArray(expected),
                            bytesArray(measured),
                            bitsArray(differingBits(measured, expected), 0, verdicts)};
    });
}

DefectTest runDefectTest(Board& board, const py::object& circuitGiven, const py::object& vectors,
                         int defectMask, bool bicm, const py::object& progress) {
    const int circuit = circuitIndex(circuitGiven);
    const Circuit& chosen = circuitTable[circuit];
    referenceOf(circuit);
    TstFile file = vectorsFor(circuit, vectors);
    std::vector<CellRef> cells;
    // Must pick the same cells in the same order as testDefectsWith, whose answers are matched to
    // this list by position alone.
    for (int cell = 0; cell < chosen.cellCount; ++cell)
        if (isCellSelected(chosen.cells[cell], defectMask))
            cells.push_back(CellRef{circuit, cell});
    return runOn(board, circuit, bicm, progress, 1 + static_cast<int>(cells.size()), [&](Run& run) {
        requireCompleted(testDefectsWith(run.cellRun(), circuit, defectMask, file.set));
        layOutForWriting(file.set, circuit);
        file.defects = defectMask;
        // The reference cell first, then the selected cells in fault-table column order.
        const ResultBytes& expected = run.answers[0];
        ByteArray measured({expected.size(), cells.size()});
        auto out = measured.mutable_unchecked<2>();
        // The reference takes answers[0], so column c comes from c + 1: with two selected cells,
        // answers[1] fills column 0 and answers[2] column 1. With none selected the array has a
        // row per vector and no columns.
        for (size_t c = 0; c < cells.size(); ++c)
            for (size_t k = 0; k < expected.size(); ++k)
                out(k, c) = run.answers[c + 1][k];
        return DefectTest{CircuitRef{circuit}, defectMask,           bicm,
                          std::move(cells),    bytesArray(expected), std::move(measured),
                          std::move(file)};
    });
}

// The chunk size is the tool's, so the text is made once from it.
const char* progressHelp() {
    // Static, as the pointer returned must stay good after the function ends.
    static const std::string text =
        "`progress`, when given, is called as progress(cells_done, cells_in_all) after each "
        "cell. The run prints nothing; Ctrl-C is looked at between chunks of " +
        std::to_string(kVectorsPerChunk) +
        " vectors, closes the board and raises KeyboardInterrupt; a failing device call raises "
        "KerbitError.";
    return text.c_str();
}

} // namespace

// Registers the three result classes, then adds the run methods to the Board class that bindBoard
// has made. For the arrays, def_readonly bars assigning the attribute but not writing into the
// array, and each access hands out the same array object.
void bindRuns(py::module_& module, py::class_<Board>& board) {
    py::class_<TruthTable>(module, "TruthTable",
                           "The raw answers of one cell, as kerbittest -table shows them.")
        .def_readonly("cell", &TruthTable::cell, "The cell that was run.")
        .def_readonly("bicm", &TruthTable::bicm, "True for a run with current testing.")
        .def_readonly("raw", &TruthTable::raw,
                      "The cell's raw result bytes, one per vector: bit 0 the current monitor's "
                      "pass bit, bit 1 + k output Yk.")
        .def_readonly("reference_raw", &TruthTable::referenceRaw,
                      "The reference cell's raw bytes; None when the cell is the reference.")
        .def_readonly("outputs", &TruthTable::outputs,
                      "The cell's outputs, uint8 0/1, one row per vector; column k is Yk.")
        .def_readonly("passed", &TruthTable::passed,
                      "The current monitor's pass bit per vector (uint8 0/1).")
        .def_readonly("differs", &TruthTable::differs,
                      "1 where an output differs from the reference cell's (kerbittest's '*'); "
                      "column k is Yk. All 0 when the cell is the reference.")
        .def_readonly("tst", &TruthTable::tst,
                      "The vectors with the measured outputs, Y0 first, as kerbittest writes "
                      "them back: TstFile.write() gives the same file.");

    py::class_<Verification>(module, "Verification",
                             "Pass or fail of one cell against the reference cell, as "
                             "kerbittest -verify prints it.")
        .def_readonly("cell", &Verification::cell, "The cell that was verified.")
        .def_readonly("bicm", &Verification::bicm, "True for a run with current testing.")
        .def_readonly("reference", &Verification::reference,
                      "The reference cell's masked results, one byte per vector: the outputs "
                      "with Y0 in bit 0, or the pass bit alone with current testing.")
        .def_readonly("measured", &Verification::measured, "The cell's masked results.")
        .def_readonly("failed", &Verification::failed,
                      "1 where the cell fails, one row per vector: column k for output Yk, or "
                      "one column for the pass bit with current testing.");

    // The fault table, the marks, the coverage and the escaped cells are worked out from `tst` at
    // each access; none of them is stored here.
    py::class_<DefectTest>(module, "DefectTest",
                           "The reference cell and every selected defective cell run over the "
                           "same vectors, as kerbittest -all_defects / -saf_defects runs them.")
        .def_readonly("circuit", &DefectTest::circuit, "The circuit tested.")
        .def_readonly("defects", &DefectTest::defects, "The defect mask of the run.")
        .def_readonly("bicm", &DefectTest::bicm, "True for a run with current testing.")
        .def_readonly("cells", &DefectTest::cells, "The tested cells, in fault-table column order.")
        .def_readonly("reference", &DefectTest::reference,
                      "The reference cell's masked results, one byte per vector.")
        .def_readonly("measured", &DefectTest::measured,
                      "Each tested cell's masked results: one row per vector, one column per "
                      "cell.")
        .def_property_readonly(
            "fault_table", [](const DefectTest& test) { return faultTableArray(test.tst, false); },
            "1 where the vector detects the column's defect (the cell answers otherwise than "
            "the reference cell), else 0; one row per vector.")
        .def_property_readonly(
            "fault_marks",
            [](const DefectTest& test) { return faultSummaryArray(test.tst, false); },
            "1 for each tested defect that some vector detects.")
        .def_property_readonly(
            "coverage", [](const DefectTest& test) { return coverageFigures(test.tst); },
            "(points, maximum, percent) as the .COVERAGE line gives them; None when no cell "
            "was tested.")
        .def_property_readonly(
            "escaped",
            [](const DefectTest& test) {
                std::vector<CellRef> escaped;
                const std::string& summary = *test.tst.set.faultSummary;
                // An X at position c means that no vector detected the defect of cells[c]: with a
                // single X, at position 2, the list holds just cells[2].
                for (size_t c = 0; c < test.cells.size(); ++c)
                    if (summary[c] == 'X')
                        escaped.push_back(test.cells[c]);
                return escaped;
            },
            "The tested cells no vector detected.")
        .def_readonly("tst", &DefectTest::tst,
                      "The vectors with the reference outputs and the fault table, as kerbittest "
                      "writes them back: TstFile.write() gives the same file.");

    // Each help text is a temporary string that lives to the end of this whole statement; pybind11
    // copies the docstring during def, so nothing points to it later. `defects`, `bicm` and
    // `progress` are keyword-only, so a stray positional value cannot be taken for one of them.
    board
        .def("truth_table", &runTruthTable, py::arg("circuit"), py::arg("cell"), py::arg("vectors"),
             py::kw_only(), py::arg("bicm") = false, py::arg("progress") = py::none(),
             (std::string("Runs one cell's raw answers over `vectors` (a TstFile, or an array "
                          "of 0 and 1 with one column per input), and the reference cell's when "
                          "the cell is another. ") +
              progressHelp())
                 .c_str())
        .def("verify", &runVerify, py::arg("circuit"), py::arg("cell"), py::arg("vectors"),
             py::kw_only(), py::arg("bicm") = false, py::arg("progress") = py::none(),
             (std::string("Runs the reference cell, then the cell, and compares them output by "
                          "output (the pass bit alone with `bicm`). ") +
              progressHelp())
                 .c_str())
        .def("test_defects", &runDefectTest, py::arg("circuit"), py::arg("vectors"), py::kw_only(),
             py::arg("defects") = defectStuckAt | defectShort | defectOpen, py::arg("bicm") = false,
             py::arg("progress") = py::none(),
             (std::string("Defect testing: the reference cell, then every cell the mask "
                          "`defects` selects (ALL_DEFECTS or SAF_DEFECTS), each compared with "
                          "the reference vector by vector. ") +
              progressHelp())
                 .c_str());
}
