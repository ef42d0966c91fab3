"""The examples of examples/python run on virtual boards."""

import os
import sys

import pytest

import boards
import harness
import kerbit
from conftest import EXAMPLES, KERBITSIM, kerbittest

SCRIPTS = os.path.join(EXAMPLES, "python")


def example(name):
    return os.path.join(SCRIPTS, name)


def test_escaped_defects_by_name(folder):
    result_path = folder.path("c17.tst")
    assert kerbittest(["-circuit", "16", "-all_defects", "-tst", result_path,
                       os.path.join(EXAMPLES, "c17.tst")]).result.status == 0
    listed = harness.run(sys.executable, [example("escaped_defects.py"), "--circuit", "16",
                                          result_path])
    assert listed.status == 0 and listed.stderr == b""
    circuit = kerbit.circuit(16)
    result = kerbit.read_tst(result_path, circuit)
    tested = circuit.selected_cells(kerbit.ALL_DEFECTS)
    escaped = [cell for cell, mark in zip(tested, result.fault_marks) if not mark]
    lines = listed.stdout.decode().splitlines()
    assert lines[0].startswith(f"C17 (ISCAS C17 /w shorts): {len(escaped)} of 63 defects")
    assert [line.split()[::2] for line in lines[1:]] == [[str(c.index), c.name] for c in escaped]

    # A file of another selection is refused with the counts.
    wrong = harness.run(sys.executable, [example("escaped_defects.py"), "--circuit", "16",
                                         "--saf", result_path])
    assert wrong.status == 1 and b"63 tested defects in the file" in wrong.stderr


def test_voltage_against_current_draws_a_figure(folder):
    pytest.importorskip("matplotlib")
    sim = boards.Boards(KERBITSIM)
    picture = folder.path("c17.png")
    drawn = sim.run(sys.executable, [example("voltage_vs_current.py"), "--circuit", "16",
                                     "--output", picture, os.path.join(EXAMPLES, "c17.tst")],
                    timeout=120)
    assert drawn.status == 0, drawn.stderr
    with open(picture, "rb") as file:
        assert file.read(8) == b"\x89PNG\r\n\x1a\n"


def test_voltage_against_current_prints_a_table_without_matplotlib(folder):
    # A matplotlib that cannot be imported stands for one that is not installed.
    os.makedirs(folder.path("hide"))
    folder.write("hide/matplotlib.py", "raise ImportError('not installed')\n")
    sim = boards.Boards(KERBITSIM)
    path = os.pathsep.join([folder.path("hide"), os.environ["PYTHONPATH"]])
    printed = sim.run(sys.executable, [example("voltage_vs_current.py"), "--circuit", "11",
                                       "--output", folder.path("none.png"),
                                       os.path.join(EXAMPLES, "na2.tst")],
                      extra_env={"PYTHONPATH": path}, timeout=120)
    assert printed.status == 0, printed.stderr
    lines = printed.stdout.decode().splitlines()
    assert lines[0] == "NA2 (NAND( A, B ))"
    assert lines[1].split() == ["class", "voltage", "only", "current", "only", "both", "neither"]
    counts = {line.split()[0]: [int(n) for n in line.split()[1:]] for line in lines[2:]}
    selected = kerbit.circuit(11).selected_cells(kerbit.ALL_DEFECTS)
    assert sum(map(sum, counts.values())) == len(selected)
    assert not os.path.exists(folder.path("none.png"))
