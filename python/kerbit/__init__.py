"""Kerbit test chips from Python: the catalogue, TST files, boards and test runs.

The package binds the same C++ libraries kerbittest is made of, so a run from Python makes
exactly kerbittest's exchange with the board and gives its results as numpy arrays::

    import kerbit

    nand = kerbit.circuit(11)
    vectors = kerbit.read_tst("examples/na2.tst", nand)
    with kerbit.open() as board:
        test = board.test_defects(nand, vectors)
    print(test.coverage, [cell.name for cell in test.escaped])

Catalogue: circuits(), circuit(), Circuit, Cell and the defect classes REFERENCE, STUCK_AT,
SHORT, OPEN with the masks ALL_DEFECTS and SAF_DEFECTS. TST files: read_tst(), TstFile.
Boards: devices(), open(), Board (exchange() and the runs truth_table(), verify() and
test_defects(), with TruthTable, Verification and DefectTest). Analysis: DefectTest.to_records()
and TstFile.fault_table_records(), to_dataframe() on both with pandas, read_analog_trace() for
kerbitsim --trace-analog files, and HTML of the results in notebooks. Errors: KerbitError for a
device status, TstError for a bad TST file.
"""

from . import _analysis
from ._analog import AnalogTrace, read_analog_trace
from ._errors import KerbitError, TstError
from ._kerbit import (
    ALL_DEFECTS,
    OPEN,
    REFERENCE,
    SAF_DEFECTS,
    SHORT,
    STATUS_NAMES,
    STUCK_AT,
    Board,
    Cell,
    Circuit,
    DefectTest,
    TruthTable,
    TstFile,
    Verification,
    circuit,
    circuits,
    devices,
    open,
    read_tst,
)

# The analysis methods are Python, where pandas is; the classes they belong to are the binding's.
DefectTest.to_records = _analysis.defect_records
DefectTest.to_dataframe = _analysis.defect_dataframe
DefectTest._repr_html_ = _analysis.defect_test_html
TstFile.fault_table_records = _analysis.fault_table_records
TstFile.to_dataframe = _analysis.fault_table_dataframe
TstFile._repr_html_ = _analysis.tst_file_html
TruthTable._repr_html_ = _analysis.truth_table_html
Verification._repr_html_ = _analysis.verification_html

__all__ = [
    "ALL_DEFECTS", "OPEN", "REFERENCE", "SAF_DEFECTS", "SHORT", "STATUS_NAMES", "STUCK_AT",
    "AnalogTrace", "Board", "Cell", "Circuit", "DefectTest", "KerbitError", "TruthTable",
    "TstError", "TstFile", "Verification", "circuit", "circuits", "devices", "open",
    "read_analog_trace", "read_tst",
]
