"""TST files through the package: files kerbittest wrote read and written back byte for byte,
and every reader error with kerbittest's own text, line and status."""

import os
import shutil

import numpy
import pytest

import harness
import kerbit
from conftest import EXAMPLES, kerbittest

BLOCKS = (".VECTORS 4\n\n.GENERATOR\n.INITIAL_STATE 0110\n.POLYNOMIAL 1011\n"
          ".ANALYZER\n.INITIAL_STATE 1\n.POLYNOMIAL 11\n.SIGNATURE 0101\n"
          ".PATTERNS\n00H\n01H\n10L\n11L\n")


def result_file(folder, name, circuit, options, source):
    """The file kerbittest writes back for a run with `options` over `source`."""
    target = folder.path(name)
    run = kerbittest(["-circuit", str(circuit), *options, "-tst", target, source])
    assert run.result.status == 0, run.result.stdout
    return target


@pytest.mark.parametrize("circuit, options, example, mask", [
    (16, ["-all_defects"], "c17.tst", kerbit.ALL_DEFECTS),
    (16, ["-all_defects", "-bicm"], "c17.tst", kerbit.ALL_DEFECTS),
    (11, ["-saf_defects"], "na2.tst", kerbit.SAF_DEFECTS),
    (12, ["-saf_defects"], "na2.tst", kerbit.SAF_DEFECTS),  # no cell: no result sections
    (15, ["-table", "-single_defect", "20"], "cb1.tst", None),
])
def test_files_kerbittest_wrote(folder, circuit, options, example, mask):
    source = os.path.join(EXAMPLES, example)
    path = result_file(folder, "result.tst", circuit, options, source)
    written = kerbit.read_tst(path, circuit)
    given = kerbit.read_tst(source, circuit)
    chosen = kerbit.circuit(circuit)
    fault_count = len(chosen.selected_cells(mask)) if mask else 0

    assert written.circuit == chosen and written.vector_count == given.vector_count
    assert written.inputs.dtype == numpy.uint8
    numpy.testing.assert_array_equal(written.inputs, given.inputs[:, -chosen.input_count:])
    assert written.outputs.shape == (given.vector_count, chosen.output_count)
    assert written.fault_count == fault_count
    assert written.fault_table.shape == (written.vector_count, fault_count)
    if fault_count:
        marks = written.table_marks.view("S1").astype(str)
        numpy.testing.assert_array_equal(written.fault_table, marks != "X")
        numpy.testing.assert_array_equal(written.fault_marks, written.fault_table.any(axis=0))
        points, maximum, _ = written.coverage
        with open(path) as file:
            assert file.read().endswith(f"{points} / {maximum} = {100 * points / maximum:f} %\n")
    else:
        assert written.fault_marks is None and written.coverage is None

    again = folder.path("again.tst")
    written.write(again)
    assert folder.read("again.tst") == folder.read("result.tst")


def test_generator_and_analyzer_blocks_round_trip(folder):
    source = folder.write("blocks.tst", BLOCKS)
    path = result_file(folder, "result.tst", 11, ["-all_defects"], source)
    written = kerbit.read_tst(path, 11)
    assert (written.generator_initial_state, written.generator_polynomial) == ("0110", "1011")
    assert (written.analyzer_initial_state, written.analyzer_polynomial,
            written.signature) == ("1", "11", "0101")
    written.write(folder.path("again.tst"))
    assert folder.read("again.tst") == folder.read("result.tst")


def test_read_without_a_circuit_takes_the_counts_from_the_file(folder):
    path = folder.write("plain.tst", ".VECTORS 2\n.PATTERNS\n0101H\n1110L\n")
    plain = kerbit.read_tst(path)
    assert plain.circuit is None
    assert (plain.input_count, plain.output_count, plain.width) == (4, 1, 5)
    numpy.testing.assert_array_equal(plain.inputs, [[0, 1, 0, 1], [1, 1, 1, 0]])
    numpy.testing.assert_array_equal(plain.outputs, [[1], [0]])
    assert plain.vectors == ["01011", "11100"]


def test_write_failure_leaves_the_target(folder):
    plain = kerbit.read_tst(folder.write("plain.tst", ".VECTORS 1\n.PATTERNS\n01H\n"), 11)
    with pytest.raises(OSError):
        plain.write(folder.path("no-such-folder/out.tst"))
    assert sorted(folder.snapshot()) == ["plain.tst"]


# Each of the reader's content errors, on a file for circuit 11 (two inputs, one output).
READER_ERRORS = [
    ("no keyword", "hello\n", "Unknown keyword", 1),
    ("more vectors than declared", ".VECTORS 1\n.PATTERNS\n00H\n01H\n", "Unknown keyword", 4),
    ("count without a number", "\n.VECTORS x\n", "Conversion error ", 2),
    ("negative count", ".VECTORS -2\n", "Negative vector count", 1),
    ("bad initial state", ".INITIAL_STATE 012\n", "Bad initial state polynomial ", 1),
    ("bad polynomial", ".GENERATOR\n.POLYNOMIAL 1a\n", "Bad feedback polynomial ", 2),
    ("bad signature", ".ANALYZER\n\n.SIGNATURE 2\n", "Bad signature ", 3),
    ("too few inputs", ".VECTORS 1\n.PATTERNS\n0H\n", "Bad input vector", 3),
    ("widths differ", ".VECTORS 2\n.PATTERNS\n00H\n001H\n", "Bad input vector", 4),
    ("fewer vectors than declared", ".VECTORS 3\n.PATTERNS\n00H\n01H\n", "Missing input vectors",
     5),
    ("count after the vectors", ".VECTORS 1\n.PATTERNS\n00H\n.VECTORS 1\n",
     "Vector count after input vectors", 4),
]


@pytest.mark.parametrize("title, text, message, line", READER_ERRORS,
                         ids=[case[0] for case in READER_ERRORS])
def test_reader_errors_as_kerbittest_reports_them(folder, title, text, message, line):
    path = folder.write("bad.tst", text)
    with pytest.raises(kerbit.TstError) as raised:
        kerbit.read_tst(path, 11)
    error = raised.value
    assert (error.message, error.line, error.status) == (message, line, 14)
    tool = kerbittest(["-circuit", "11", "-table", "-single_defect", "1", path]).result
    assert tool.stderr.decode() == error.text
    assert tool.status == error.status


def test_file_that_cannot_be_opened(folder):
    path = folder.path("missing.tst")
    with pytest.raises(kerbit.TstError) as raised:
        kerbit.read_tst(path, 11)
    error = raised.value
    assert error.line is None and error.status == 255
    tool = kerbittest(["-quiet", "-circuit", "11", "-all_defects", path]).result
    assert tool.stdout.decode() == error.text and tool.status == error.status


@pytest.mark.parametrize("sections, message, line", [
    (".TABLE\nX1\nX\n", "Fault marks of another length", 7),
    (".TABLE\nX1\n1X\n.FAULTS\n1?\n", "Bad fault mark", 9),
    (".FAULTS\n11\n.COVERAGE\n1 / 4 = 25.000000 %\n",
     "Coverage line does not match the fault summary", 9),
])
def test_result_section_errors(folder, sections, message, line):
    path = folder.write("bad.tst", ".VECTORS 2\n.PATTERNS\n00H\n11L\n" + sections)
    with pytest.raises(kerbit.TstError) as raised:
        kerbit.read_tst(path, 11)
    assert (raised.value.message, raised.value.line, raised.value.status) == (message, line, 14)


def test_file_made_from_arrays_runs_in_kerbittest(folder):
    inputs = numpy.array([[0, 0], [0, 1], [1, 0], [1, 1]], dtype=numpy.uint8)
    made = kerbit.TstFile.from_arrays(inputs, outputs=[[1], [1], [1], [0]])
    assert (made.circuit, made.vector_count, made.input_count, made.output_count) == (None, 4, 2, 1)
    made.write(folder.path("made.tst"))
    assert folder.read("made.tst") == b".VECTORS 4\n\n.PATTERNS\n\n00H\n01H\n10H\n11L\n"
    again = kerbit.read_tst(folder.path("made.tst"), 11)
    numpy.testing.assert_array_equal(again.inputs, inputs)
    numpy.testing.assert_array_equal(again.outputs, [[1], [1], [1], [0]])
    run = kerbittest(["-circuit", "11", "-all_defects", folder.path("made.tst")])
    assert run.result.status == 0

    inputs_only = kerbit.TstFile.from_arrays(inputs[:1])
    inputs_only.write(folder.path("inputs.tst"))
    assert folder.read("inputs.tst") == b".VECTORS 1\n\n.PATTERNS\n\n00\n"
    for inputs, outputs in (([[0, 2]], None), ([0, 1], None), ([[0, 1]], [[1], [0]])):
        with pytest.raises(ValueError):
            kerbit.TstFile.from_arrays(inputs, outputs)


# A result file read against a circuit: its fault table must be one of the circuit's selections,
# or the columns would be joined to the wrong cells.
FITS = [
    ("C17 all defects read as CB1", 16, ["-all_defects"], "c17.tst", 15, None,
     "Fault marks for 63 defects, but circuit 15 (CB1) tests 85 (all defects) or 25 (stuck-at)"),
    ("C17 all defects read as its stuck-at cells", 16, ["-all_defects"], "c17.tst", 16,
     kerbit.SAF_DEFECTS, "Fault marks for 63 defects, but circuit 16 (C17) tests 22 with the mask 1"),
    ("NA2 stuck-at read as the NA2 with opens", 11, ["-saf_defects"], "na2.tst", 12, None,
     "Fault marks for 6 defects, but circuit 12 (NA2) tests 13 (all defects) or 0 (stuck-at)"),
    ("C17 all defects", 16, ["-all_defects"], "c17.tst", 16, None, kerbit.ALL_DEFECTS),
    ("NA2 stuck-at", 11, ["-saf_defects"], "na2.tst", 11, None, kerbit.SAF_DEFECTS),
    ("NA2 stuck-at, mask given", 11, ["-saf_defects"], "na2.tst", 11, kerbit.SAF_DEFECTS,
     kerbit.SAF_DEFECTS),
    ("a truth table has no results", 15, ["-table", "-single_defect", "20"], "cb1.tst", 15, None,
     None),
]


@pytest.mark.parametrize("title, circuit, options, example, read_as, defects, expected", FITS,
                         ids=[case[0] for case in FITS])
def test_results_must_fit_the_circuit(folder, title, circuit, options, example, read_as, defects,
                                      expected):
    path = result_file(folder, "result.tst", circuit, options, os.path.join(EXAMPLES, example))
    if not isinstance(expected, str):
        assert kerbit.read_tst(path, read_as, defects=defects).defects == expected
        return
    with pytest.raises(kerbit.TstError) as raised:
        kerbit.read_tst(path, read_as, defects=defects)
    with open(path) as file:
        lines = file.read().splitlines()
    first_row = next(n for n, line in enumerate(lines, 1) if line.startswith((".TABLE", ".FAULTS"))) + 2
    error = raised.value
    assert (error.message, error.line, error.status) == (expected, first_row, 14)
    assert error.text == f"\nError at line {first_row}: {expected}!\n"
    # Without a circuit the file reads, for a look at it as it is.
    assert kerbit.read_tst(path).defects is None
