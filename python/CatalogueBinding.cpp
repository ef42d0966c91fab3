/*
 * Shows Python the chip's catalogue as light objects that hold numbers, and turns what Python
 * passes back into checked numbers. A CircuitRef or CellRef reads its data from circuitTable at
 * each access through record(), without a range check, so a number has to be checked before it
 * goes into one. circuitIndex and cellIndex do this for the run methods, in that order, since
 * cellIndex indexes the table with the circuit it is given. bindCatalogue registers both classes,
 * the defect masks and the lookup functions.
 */
#include "CatalogueBinding.h"

#include "StrictValues.h"

#include <pybind11/stl.h>

#include <climits>

#include <string>
#include <vector>

namespace {

// Walks the cells by ascending number. runDefectTest picks its columns with the same loop and
// test, which keeps selected_cells() in step with the fault table. With `all` set the mask is not
// looked at, and the reference cell is included.
std::vector<CellRef> cellsOf(const CircuitRef& circuit, int defectMask, bool all) {
    std::vector<CellRef> cells;
    const Circuit& record = circuit.record();
    for (int cell = 0; cell < record.cellCount; ++cell)
        if (all || isCellSelected(record.cells[cell], defectMask))
            cells.push_back({circuit.index, cell});
    return cells;
}

// A rail short carries both the stuck-at and the short bit; stuck-at is what it is.
const char* defectClassName(uint8_t defectClass) {
    // The order of the tests decides for a class with two bits: 3 has both the stuck-at bit 1 and
    // the short bit 2 and ends here, 2 fails this test and gives "short", 4 gives "open", and 0
    // matches none and is the reference.
    if ((defectClass & defectStuckAt) != 0)
        return "stuck-at";
    if ((defectClass & defectShort) != 0)
        return "short";
    if ((defectClass & defectOpen) != 0)
        return "open";
    return "reference";
}

CircuitRef circuitAt(long long index) {
    // The range is tested on the long long, before the cast: 4294967296 narrowed to a 32-bit int
    // first would be 0 and name circuit 0. Negative numbers are refused; they do not count from
    // the end as Python indices do.
    if (index < 0 || index >= circuitCount() || !isValidCircuit(static_cast<int>(index)))
        throw py::index_error("circuit " + std::to_string(index) +
                              " is not in the catalogue (0 to " +
                              std::to_string(circuitCount() - 1) + ")");
    return {static_cast<int>(index)};
}

std::string circuitRepr(const CircuitRef& circuit) {
    return "<kerbit.Circuit " + std::to_string(circuit.index) + " " + circuit.record().name + ": " +
           circuit.record().description + ">";
}

std::string cellRepr(const CellRef& cell) {
    // The reference cell has no defect name, and appending a null pointer to a std::string is
    // undefined.
    const char* name = cell.record().name;
    return "<kerbit.Cell " + std::to_string(cell.circuit) + "/" + std::to_string(cell.index) + " " +
           (name != nullptr ? name : "reference") + ">";
}

} // namespace

int circuitIndex(const py::object& circuit) {
    // A Circuit is taken at its number without a new check, as the class is bound without a
    // constructor that would let Python choose the number.
    if (py::isinstance<CircuitRef>(circuit))
        return circuit.cast<CircuitRef>().index;
    // The widest bounds leave the catalogue's range to circuitAt, whose IndexError states it.
    return circuitAt(checkedNumber(circuit, "circuit", LLONG_MIN, LLONG_MAX)).index;
}

int cellIndex(int circuit, const py::object& cell) {
    if (py::isinstance<CellRef>(cell)) {
        const CellRef given = cell.cast<CellRef>();
        // Cell numbers start at 0 in each circuit, so cell 3 of circuit 2 would otherwise pass
        // unnoticed as cell 3 of circuit 5.
        if (given.circuit != circuit)
            throw py::value_error("cell " + std::to_string(given.index) + " belongs to circuit " +
                                  std::to_string(given.circuit) + ", not to circuit " +
                                  std::to_string(circuit));
        return given.index;
    }
    const long long index = checkedNumber(cell, "cell", LLONG_MIN, LLONG_MAX);
    const int cells = circuitTable[circuit].cellCount;
    // Compared as long long, so the cast at the end loses nothing. With 12 cells, 0 to 11 pass,
    // while 12 and -1 both raise.
    if (index < 0 || index >= cells)
        throw py::index_error("circuit " + std::to_string(circuit) + " (" +
                              circuitTable[circuit].name + ") has cells 0 to " +
                              std::to_string(cells - 1) + ", not " + std::to_string(index));
    return static_cast<int>(index);
}

void bindCatalogue(py::module_& module) {
    module.attr("REFERENCE") = 0;
    module.attr("STUCK_AT") = static_cast<int>(defectStuckAt);
    module.attr("SHORT") = static_cast<int>(defectShort);
    module.attr("OPEN") = static_cast<int>(defectOpen);
    // With the class values that defect_class documents, this is 1 | 2 | 4 = 7.
    module.attr("ALL_DEFECTS") = defectStuckAt | defectShort | defectOpen;
    module.attr("SAF_DEFECTS") = static_cast<int>(defectStuckAt);

    // The `circuit` property returns a type registered further down. That works because pybind11
    // looks the type up when the property is read, not when it is defined.
    py::class_<CellRef>(module, "Cell",
                        "One copy of a circuit on the chip: the reference cell, or a copy with one "
                        "built-in defect.")
        .def_property_readonly(
            "circuit", [](const CellRef& cell) { return CircuitRef{cell.circuit}; },
            "The circuit this cell implements.")
        .def_readonly("index", &CellRef::index,
                      "The cell number within its circuit, as `kerbittest -list -circuit N` "
                      "prints it.")
        .def_property_readonly(
            "name",
            [](const CellRef& cell) -> py::object {
                const char* name = cell.record().name;
                // Both branches are wrapped in py::object because ?: needs one common type.
                return name != nullptr ? py::object(py::str(name)) : py::object(py::none());
            },
            "The name of the built-in defect (\"A/gnd\", \"NA2_01\"); None for the reference "
            "cell.")
        .def_property_readonly(
            "defect_class", [](const CellRef& cell) { return int{cell.record().defectClass}; },
            "The defect class bits: STUCK_AT | SHORT (3), SHORT (2), OPEN (4), or REFERENCE (0).")
        .def_property_readonly(
            "defect_class_name",
            [](const CellRef& cell) { return defectClassName(cell.record().defectClass); },
            "The defect class as a word: \"stuck-at\" (a short to a supply rail), \"short\", "
            "\"open\" or \"reference\".")
        .def_property_readonly(
            "block", [](const CellRef& cell) { return int{circuitTable[cell.circuit].block}; },
            "The chip block holding the cell: 0x00 or 0x80.")
        .def_property_readonly(
            "column", [](const CellRef& cell) { return int{cell.record().column}; },
            "The cell's column address within its block.")
        .def_property_readonly(
            "row", [](const CellRef& cell) { return int{cell.record().row}; },
            "The cell's row address within its block.")
        .def_property_readonly(
            "is_reference", [](const CellRef& cell) { return cell.record().defectClass == 0; },
            "True for the fault-free reference cell.")
        .def(
            "is_selected",
            [](const CellRef& cell, int defectMask) {
                return isCellSelected(cell.record(), defectMask);
            },
            py::arg("defects"),
            "True when a run with the defect mask `defects` (ALL_DEFECTS, SAF_DEFECTS) tests this "
            "cell; never for the reference cell.")
        .def("__repr__", &cellRepr)
        .def("__eq__",
             [](const CellRef& a, const CellRef& b) {
                 // Each access makes a new Python object, so equality has to go by the numbers and
                 // not by identity. The hash below is built from the same two numbers, so equal
                 // cells hash alike: cell 5 of circuit 3 gives 3005.
                 return a.circuit == b.circuit && a.index == b.index;
             })
        .def("__hash__", [](const CellRef& cell) { return cell.circuit * 1000 + cell.index; });

    py::class_<CircuitRef>(module, "Circuit", "One design on the chip, built many times over.")
        .def_readonly("index", &CircuitRef::index,
                      "The circuit number, as `kerbittest -list` prints it and `-circuit` takes "
                      "it.")
        .def_property_readonly(
            "name", [](const CircuitRef& circuit) { return circuit.record().name; },
            "The short design name (\"NA2\"); two circuits may share one.")
        .def_property_readonly(
            "description", [](const CircuitRef& circuit) { return circuit.record().description; },
            "The gate-level formula or a short description.")
        .def_property_readonly(
            "block", [](const CircuitRef& circuit) { return int{circuit.record().block}; },
            "The chip block holding all cells of the circuit: 0x00 or 0x80.")
        .def_property_readonly(
            "input_count",
            [](const CircuitRef& circuit) { return int{circuit.record().inputCount}; },
            "The number of inputs.")
        .def_property_readonly(
            "output_count",
            [](const CircuitRef& circuit) { return int{circuit.record().outputCount}; },
            "The number of outputs.")
        .def_property_readonly(
            "cells", [](const CircuitRef& circuit) { return cellsOf(circuit, 0, true); },
            "Every cell, in cell-number order; cell 0 is the reference cell.")
        .def_property_readonly(
            "reference_cell",
            [](const CircuitRef& circuit) -> py::object {
                // A negative number means that the circuit has no reference cell, and becomes
                // None.
                const int cell = referenceCell(circuit.index);
                return cell >= 0 ? py::cast(CellRef{circuit.index, cell}) : py::none();
            },
            "The fault-free cell that every run compares against (None if there were none).")
        .def(
            "cell",
            [](const CircuitRef& circuit, int index) {
                // Wrapped as a Python int again, so that the range check and the IndexError of
                // cellIndex serve here too.
                return CellRef{circuit.index, cellIndex(circuit.index, py::int_(index))};
            },
            py::arg("index"), "The cell with this number; IndexError when there is none.")
        .def(
            "selected_cells",
            [](const CircuitRef& circuit, int defectMask) {
                return cellsOf(circuit, defectMask, false);
            },
            py::arg("defects"),
            "The cells a run with the defect mask `defects` tests, in cell order: with "
            "SAF_DEFECTS the stuck-at cells, with ALL_DEFECTS every defective cell. Position c "
            "is column c of the fault table.")
        .def("__repr__", &circuitRepr)
        .def("__eq__", [](const CircuitRef& a, const CircuitRef& b) { return a.index == b.index; })
        .def("__hash__", [](const CircuitRef& circuit) { return circuit.index; });

    module.def(
        "circuits",
        [] {
            // The entries are plain numbers and the list is built anew for each call, so a caller
            // may change its own copy.
            std::vector<CircuitRef> all;
            for (int index = 0; index < circuitCount(); ++index)
                all.push_back({index});
            return all;
        },
        "Every circuit of the chip, in catalogue order (index 0 to 17).");
    module.def("circuit", &circuitAt, py::arg("index"),
               "The circuit with this number; IndexError when there is none.");
}
