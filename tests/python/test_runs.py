"""Runs from Python against kerbittest's for the same vectors, each on fresh virtual boards:
the same packets and answers, the same written file, the same verdicts."""

import os
import random

import numpy
import pytest

import harness
import kerbit
from conftest import EXAMPLES, kerbittest, python_job

# Circuit 11 has one output, 16 two; 70 vectors make chunks of 32, 32 and 6.
CASES = [(11, 3, False), (11, 3, True), (16, 5, False), (16, 5, True)]


def vector_file(folder, circuit):
    if circuit == 16:
        return os.path.join(EXAMPLES, "c17.tst")
    rows = ["".join(random.Random(k).choice("01") for _ in range(2)) for k in range(70)]
    return folder.write("vectors.tst", harness.tst_text(rows))


def assert_same_exchange(python, tool):
    assert python.result.stdout == b"" and python.result.stderr == b"", "a run printed"
    assert python.exchange() == tool.exchange()


def bicm_option(bicm):
    return ["-bicm"] if bicm else []


def quiet_rows(result):
    return [line.split() for line in result.stdout.decode().splitlines()]


@pytest.mark.parametrize("circuit, cell, bicm", CASES)
def test_defect_testing(folder, circuit, cell, bicm):
    source = vector_file(folder, circuit)
    tool = kerbittest(["-circuit", str(circuit), "-all_defects", *bicm_option(bicm),
                       "-tst", folder.path("tool.tst"), source])
    python = python_job(folder, "test_defects", {"circuit": circuit, "tst": source, "bicm": bicm,
                                                 "write": folder.path("python.tst")})
    assert tool.result.status == 0
    assert_same_exchange(python, tool)
    assert folder.read("python.tst") == folder.read("tool.tst")

    written = kerbit.read_tst(folder.path("tool.tst"), circuit)
    output = python.output
    numpy.testing.assert_array_equal(output["fault_table"], written.fault_table)
    numpy.testing.assert_array_equal(output["fault_marks"], written.fault_marks)
    assert tuple(output["coverage"]) == written.coverage
    selected = kerbit.circuit(circuit).selected_cells(kerbit.ALL_DEFECTS)
    assert output["cells"] == [[circuit, c.index] for c in selected]
    detected = numpy.array(output["measured"]) != numpy.array(output["reference"])[:, None]
    numpy.testing.assert_array_equal(detected, written.fault_table)
    assert output["escaped"] == [cell for cell, mark in zip(output["cells"], output["fault_marks"])
                                 if not mark]
    assert output["progress"] == [[k, len(selected) + 1] for k in range(1, len(selected) + 2)]


@pytest.mark.parametrize("circuit, cell, bicm", CASES)
def test_truth_table(folder, circuit, cell, bicm):
    source = vector_file(folder, circuit)
    tool = kerbittest(["-quiet", "-circuit", str(circuit), "-table", "-single_defect", str(cell),
                       *bicm_option(bicm), "-tst", folder.path("tool.tst"), source])
    python = python_job(folder, "truth_table", {"circuit": circuit, "cell": cell, "tst": source,
                                                "bicm": bicm, "write": folder.path("python.tst")})
    assert tool.result.status == 0
    assert_same_exchange(python, tool)
    assert folder.read("python.tst") == folder.read("tool.tst")

    # Quiet rows: the inputs, one "bit" or "bit*" per output from Y(n-1), then Pass/Fail.
    output = python.output
    outputs = kerbit.circuit(circuit).output_count
    rows = quiet_rows(tool.result)[1:]
    assert len(rows) == len(output["raw"])
    for row, bits, differs, passed in zip(rows, output["outputs"], output["differs"],
                                          output["passed"]):
        shown = row[1:1 + outputs]
        assert shown == [f"{b}{'*' if d else ''}" for b, d in zip(bits[::-1], differs[::-1])]
        if bicm:
            assert row[-1] == ("Pass" if passed else "Fail")
    assert output["progress"] == [[1, 2], [2, 2]]


@pytest.mark.parametrize("circuit, cell, bicm", CASES)
def test_verify(folder, circuit, cell, bicm):
    source = vector_file(folder, circuit)
    tool = kerbittest(["-quiet", "-circuit", str(circuit), "-verify", "-single_defect", str(cell),
                       *bicm_option(bicm), source])
    python = python_job(folder, "verify", {"circuit": circuit, "cell": cell, "tst": source,
                                           "bicm": bicm})
    assert tool.result.status == 0
    assert_same_exchange(python, tool)
    passing = "Pass" if bicm else "OK"
    verdicts = [row[1:] for row in quiet_rows(tool.result)]
    failed = python.output["failed"]
    assert verdicts == [["Fail" if f else passing for f in reversed(row)] for row in failed]


def test_truth_table_of_the_reference_cell_from_an_array(folder):
    source = os.path.join(EXAMPLES, "c17.tst")
    bits = kerbit.read_tst(source, 16).inputs.tolist()
    from_file = python_job(folder, "truth_table", {"circuit": 16, "cell": 0, "tst": source,
                                                   "write": folder.path("file.tst")})
    from_array = python_job(folder, "truth_table", {"circuit": 16, "cell": 0, "bits": bits,
                                                    "write": folder.path("array.tst")})
    assert from_array.exchange() == from_file.exchange()
    assert from_array.output["raw"] == from_file.output["raw"]
    assert from_array.output["reference_raw"] is None
    assert from_array.output["progress"] == [[1, 1]]
    assert not numpy.any(from_array.output["differs"])
