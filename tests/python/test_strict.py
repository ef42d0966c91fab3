"""What the package takes from Python, and what it refuses: vectors and addresses are integers
in range, never cast (0.7 is no bit, 264 no row); bytes and bytearray are byte sequences;
paths with a NUL byte are refused, not cut short."""

import os
import textwrap

import numpy
import pytest

import kerbit
from conftest import python_job

# Vectors that are refused, each with the start of the message that names the first bad value.
REFUSED_VECTORS = [
    ("floats and NaN", numpy.array([[0.7, 1.9], [numpy.nan, 0.2]]),
     "inputs[0, 0] is 0.7 (float64): inputs hold the integers 0 and 1"),
    ("NaN in a list", [[0, 1], [float("nan"), 0]], "inputs[1, 0] is nan (float)"),
    ("a float that wraps to 0", [[256.0, 1]], "inputs[0, 0] is 256.0 (float)"),
    ("an integer that wraps to 1", [[1, 257]], "inputs[0, 1] is 257: "),
    ("a negative integer that wraps to 1", [[0, -255]], "inputs[0, 1] is -255: "),
    ("complex", numpy.array([[1 + 0j, 0]]), "inputs[0, 0] is (1+0j) (complex128)"),
    ("float zeros", numpy.zeros((2, 2)), "inputs[0, 0] is 0.0 (float64)"),
    ("a 2 in an integer array", numpy.array([[0, 1], [1, 2]], dtype=numpy.int64),
     "inputs[1, 1] is 2: "),
    ("a 9 in a uint8 array", numpy.array([[1, 0], [0, 9]], dtype=numpy.uint8),
     "inputs[1, 1] is 9: "),
    ("a value too big for any integer type", [[2 ** 70, 0]], "inputs[0, 0] is 1180591620717411303424:"),
    ("a float among integers", [[0, 1], [1, 0.5]], "inputs[1, 1] is 0.5 (float)"),
    ("a float in an object array", numpy.array([[0, 1.5]], dtype=object),
     "inputs[0, 1] is 1.5 (float)"),
    ("a bytes row with a 2", [b"\x00\x02"], "inputs[0, 1] is 2: "),
    ("text", "01", "inputs is '01' (str), not rows of"),
    ("text in a row", [["0", 1]], "inputs[0, 0] is '0' (str)"),
    ("one row, not rows", [0, 1], "inputs[0] is 0 (int), not a sequence"),
    ("rows of different lengths", [[0, 1], [1]],
     "inputs[1] holds 1 value where the rows before it hold 2"),
]


@pytest.mark.parametrize("title, inputs, message", REFUSED_VECTORS,
                         ids=[case[0] for case in REFUSED_VECTORS])
def test_vectors_that_are_refused(title, inputs, message):
    with pytest.raises(ValueError) as raised:
        kerbit.TstFile.from_arrays(inputs)
    assert str(raised.value).startswith(message)


ACCEPTED_VECTORS = [
    ("bytes and bytearray rows", [b"\x00\x01", bytearray(b"\x01\x01")], ["01", "11"]),
    ("bools", [[True, False]], ["10"]),
    ("a bool array", numpy.array([[True, False]]), ["10"]),
    ("numpy integer scalars", [[numpy.int8(1), numpy.uint64(0)]], ["10"]),
    ("an int8 array", numpy.array([[0, 1], [1, 1]], dtype=numpy.int8), ["01", "11"]),
    ("ranges and tuples", (range(2), (1, 0)), ["01", "10"]),
    ("no vectors", numpy.zeros((0, 2), dtype=numpy.uint8), []),
]


@pytest.mark.parametrize("title, inputs, vectors", ACCEPTED_VECTORS,
                         ids=[case[0] for case in ACCEPTED_VECTORS])
def test_vectors_that_are_taken(title, inputs, vectors):
    assert kerbit.TstFile.from_arrays(inputs).vectors == vectors


def test_outputs_are_checked_alike():
    with pytest.raises(ValueError, match=r"^outputs\[1, 0\] is 2: outputs hold the integers"):
        kerbit.TstFile.from_arrays([[0, 1], [1, 1]], [[1], [2]])
    with pytest.raises(ValueError, match=r"^outputs\[0, 0\] is 1.0 \(float\)"):
        kerbit.TstFile.from_arrays([[0, 1]], [[1.0]])


# Circuits and cells are numbers (or Circuit and Cell objects), never floats or text.
@pytest.mark.parametrize("call, error, message", [
    (lambda: kerbit.read_tst(os.devnull, 11.0), TypeError, "circuit must be an integer, not 11.0"),
    (lambda: kerbit.read_tst(os.devnull, "11"), TypeError, "circuit must be an integer, not '11'"),
    (lambda: kerbit.read_tst(os.devnull, 18), IndexError, "circuit 18 is not in the catalogue"),
    (lambda: kerbit.circuit(11).cell(10), IndexError, "has cells 0 to 9, not 10"),
], ids=["float circuit", "text circuit", "circuit 18", "cell 10"])
def test_numbers_of_circuits_and_cells(call, error, message):
    with pytest.raises(error, match=message):
        call()


# A path is never cut at a NUL byte: the file before it would be read or written instead.
@pytest.mark.parametrize("title, make_call", [
    ("write with str", lambda path: kerbit.TstFile.from_arrays([[0, 1]]).write(path + "\0y")),
    ("write with bytes",
     lambda path: kerbit.TstFile.from_arrays([[0, 1]]).write(os.fsencode(path) + b"\0y")),
    ("read", lambda path: kerbit.read_tst(path + "\0y")),
    ("read with a circuit", lambda path: kerbit.read_tst(path + "\0y", 11)),
])
def test_paths_with_a_nul_byte(folder, title, make_call):
    before = folder.write("x", ".VECTORS 1\n.PATTERNS\n00H\n")
    with pytest.raises(ValueError, match="holds a NUL byte at"):
        make_call(before)
    assert folder.snapshot() == {"x": b".VECTORS 1\n.PATTERNS\n00H\n"}


def test_paths_as_path_objects_and_bytes(folder):
    import pathlib
    made = kerbit.TstFile.from_arrays([[0, 1]])
    made.write(pathlib.Path(folder.path("a.tst")))
    made.write(os.fsencode(folder.path("b.tst")))
    assert folder.read("a.tst") == folder.read("b.tst")
    assert kerbit.read_tst(pathlib.Path(folder.path("a.tst")), 11).vectors == ["01"]


# Each call of the exchange, with what it raises; a refused call sends nothing to the board.
EXCHANGES = [
    ("a row past a byte", "board.exchange([264], [9], [3])", "ValueError",
     "rows[0] is 264: rows hold integers 0 to 255"),
    ("a float column", "board.exchange([8], [9.0], [3])", "ValueError",
     "columns[0] is 9.0 (float): columns hold integers 0 to 255"),
    ("an input past a byte", "board.exchange([8], [9], [0, 256])", "ValueError",
     "inputs[1] is 256: inputs hold integers 0 to 255"),
    ("a negative input", "board.exchange([8], [9], numpy.array([-1]))", "ValueError",
     "inputs[0] is -1: inputs hold integers 0 to 255"),
    ("a float block", "board.exchange([8], [9], [3], block=0.0)", "TypeError",
     "block (0x00 or 0x80) must be an integer, not 0.0 (float)"),
    ("a block past a byte", "board.exchange([8], [9], [3], block=0x100)", "ValueError",
     "block (0x00 or 0x80) is 256, not 0 to 255"),
    ("vectors of floats for a run", "board.verify(11, 1, [[0, 1.0]])", "ValueError",
     "vectors[0, 1] is 1.0 (float): vectors hold the integers 0 and 1"),
    ("bytes", "board.exchange(b'\\x08', bytearray([9]), b'\\x00\\x01\\x02\\x03').tolist()", None,
     None),
]


def test_exchanges_take_integers_in_range_and_bytes(folder):
    steps = "\n".join(textwrap.dedent(f"""\
        try:
            result[{title!r}] = [None, {call}]
        except Exception as error:
            result[{title!r}] = [type(error).__name__, str(error)]""") for title, call, _, _
                      in EXCHANGES)
    code = "with kerbit.open() as board:\n" + textwrap.indent(steps, "    ")
    run = python_job(folder, "script", {"code": code})
    for title, _, error, message in EXCHANGES:
        if error:
            assert run.output[title] == [error, message], title
    answer = run.output["bytes"][1]
    assert len(answer) == 4 and all(isinstance(byte, int) for byte in answer)
    # Only the accepted exchange reached the board: its row, column and input packets.
    packets = [data for direction, data in run.exchange() if direction == ">"]
    assert [p for p in packets if p[0] in (0x00, 0x10, 0x20)] == [
        bytes([0x00, 8]), bytes([0x10, 9]), bytes([0x20, 0, 1, 2, 3])]
