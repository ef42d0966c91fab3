"""The catalogue as the package gives it, against kerbittest's own listings."""

import re

import harness
import kerbit
import pytest
from conftest import KERBITTEST


def listing(*args):
    result = harness.run(KERBITTEST, ["-quiet", "-list", *args])
    assert result.status == 0
    return result.stdout.decode().splitlines()


def test_circuits_as_kerbittest_lists_them():
    lines = listing()
    circuits = kerbit.circuits()
    assert len(circuits) == len(lines) == 18
    for circuit, line in zip(circuits, lines):
        assert line == f"{circuit.index:2d} {circuit.name:<7s} {circuit.description:<7s}"


@pytest.mark.parametrize("mask, option", [(kerbit.ALL_DEFECTS, "-all_defects"),
                                          (kerbit.SAF_DEFECTS, "-saf_defects")])
def test_selected_cells_as_kerbittest_lists_them(mask, option):
    for circuit in kerbit.circuits():
        expected = [tuple(re.match(r" *(\d+)\t(.*)", line).groups())
                    for line in listing("-circuit", str(circuit.index), option)]
        assert [(str(c.index), c.name) for c in circuit.selected_cells(mask)] == expected


def test_cells_and_their_fields():
    cb1 = kerbit.circuit(15)
    assert (cb1.name, cb1.input_count, cb1.output_count) == ("CB1", 4, 2)
    # Two cells bear one name; only their numbers and addresses tell them apart.
    twins = cb1.cell(20), cb1.cell(33)
    assert twins[0].name == twins[1].name == "I2/K2"
    assert (twins[0].column, twins[0].row) != (twins[1].column, twins[1].row)
    for circuit in kerbit.circuits():
        reference = circuit.reference_cell
        assert reference == circuit.cells[0] and reference.is_reference
        assert reference.name is None and reference.defect_class == kerbit.REFERENCE
        assert not reference.is_selected(kerbit.ALL_DEFECTS)
        for cell in circuit.cells[1:]:
            assert cell.block == circuit.block and cell.circuit == circuit
            stuck = any(net in ("gnd", "vdd") for net in cell.name.split("/"))
            assert cell.is_selected(kerbit.SAF_DEFECTS) == stuck
            assert cell.defect_class in (kerbit.SHORT, kerbit.SHORT | kerbit.STUCK_AT,
                                         kerbit.OPEN)
    # Circuits of opens only have no stuck-at cell.
    assert kerbit.circuit(12).selected_cells(kerbit.SAF_DEFECTS) == []


@pytest.mark.parametrize("call, error", [
    (lambda: kerbit.circuit(18), IndexError),
    (lambda: kerbit.circuit(-1), IndexError),
    (lambda: kerbit.circuit(11).cell(10), IndexError),
    (lambda: kerbit.circuit(11).cell(-1), IndexError),
])
def test_numbers_outside_the_catalogue(call, error):
    with pytest.raises(error):
        call()
