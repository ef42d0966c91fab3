"""Results for analysis: per-defect records and the long-form fault table, as pandas DataFrames
when pandas is installed, the analog trace of kerbitsim as arrays, and HTML for notebooks."""

import html.parser
import os
import subprocess
import sys
import textwrap

import numpy
import pytest

import boards
import harness
import kerbit
from conftest import EXAMPLES, KERBITSIM, KERBITTEST, python_job

C17 = os.path.join(EXAMPLES, "c17.tst")


@pytest.fixture(scope="module")
def c17_run(tmp_path_factory):
    """Defect testing of C17 by voltage from Python: the records, the frame's rows, the HTML,
    the fault table and the written result file."""
    folder = tmp_path_factory.mktemp("c17")
    written = str(folder / "c17-result.tst")
    code = textwrap.dedent(f"""
        with kerbit.open() as board:
            test = board.test_defects(16, kerbit.read_tst({C17!r}, 16))
        result["records"] = test.to_records()
        result["fault_table"] = test.fault_table.tolist()
        result["cells"] = [[c.index, c.name, c.defect_class] for c in test.cells]
        result["html"] = test._repr_html_()
        result["tst_html"] = test.tst._repr_html_()
        try:
            frame = test.to_dataframe()
            plain = frame.astype(object).where(frame.notna(), None)
            result["frame"] = plain.values.tolist()
            result["frame_columns"] = list(frame.columns)
        except ImportError as error:
            result["frame_error"] = str(error)
        test.tst.write({written!r})
    """)
    run = python_job(harness.Folder(prefix="kerbit-analysis-"), "script", {"code": code})
    return run.output, written


def test_records_of_a_defect_test(c17_run):
    output, _ = c17_run
    table = numpy.array(output["fault_table"])
    records = output["records"]
    assert len(records) == table.shape[1] == 63
    names = {0: "reference", 2: "short", 3: "stuck-at", 4: "open"}
    for column, (record, (index, name, bits)) in enumerate(zip(records, output["cells"])):
        detecting = numpy.flatnonzero(table[:, column])
        assert record == {"cell": index, "name": name, "defect_class": names[bits],
                          "detected": bool(len(detecting)),
                          "vectors_detecting": len(detecting),
                          "first_vector": int(detecting[0]) if len(detecting) else None}
    assert {r["defect_class"] for r in records} == {"short", "stuck-at"}


def test_records_as_a_dataframe(c17_run):
    pytest.importorskip("pandas", reason="python3-pandas is not installed")
    output, _ = c17_run
    assert output["frame_columns"] == ["cell", "name", "defect_class", "detected",
                                       "vectors_detecting", "first_vector"]
    assert output["frame"] == [list(record.values()) for record in output["records"]]


def test_long_form_of_a_result_file(c17_run):
    _, written = c17_run
    file = kerbit.read_tst(written, 16)
    records = file.fault_table_records()
    table, marks = file.fault_table, file.table_marks.view("S1").astype(str)
    cells = kerbit.circuit(16).selected_cells(kerbit.ALL_DEFECTS)
    assert len(records) == table.size
    for record in records[::37] + records[-1:]:
        k, c = record["vector"], record["column"]
        assert record == {"vector": k, "column": c, "cell": cells[c].index,
                          "name": cells[c].name, "defect_class": cells[c].defect_class_name,
                          "mark": marks[k, c], "detected": bool(table[k, c])}
    assert [(r["vector"], r["column"]) for r in records[:3]] == [(0, 0), (0, 1), (0, 2)]
    # Read without a circuit, the columns have no cells.
    plain = kerbit.read_tst(written).fault_table_records()
    assert {(r["cell"], r["name"], r["defect_class"]) for r in plain} == {(None, None, None)}
    # A file without results has no rows.
    assert kerbit.read_tst(C17, 16).fault_table_records() == []


def test_long_form_as_a_dataframe(c17_run):
    pandas = pytest.importorskip("pandas", reason="python3-pandas is not installed")
    _, written = c17_run
    file = kerbit.read_tst(written, 16)
    frame = file.to_dataframe()
    expected = pandas.DataFrame.from_records(file.fault_table_records())
    expected["cell"] = expected["cell"].astype("Int64")
    pandas.testing.assert_frame_equal(frame, expected)
    # The detection matrix again, from the long form.
    wide = frame.pivot(index="vector", columns="column", values="detected")
    numpy.testing.assert_array_equal(wide.to_numpy(), file.fault_table.astype(bool))


def test_without_pandas_the_records_remain(folder):
    # A pandas that cannot be imported stands for one that is not installed.
    os.makedirs(folder.path("hide"))
    folder.write("hide/pandas.py", "raise ImportError('not installed')\n")
    code = ("import kerbit\n"
            f"file = kerbit.read_tst({C17!r}, 16)\n"
            "print(len(file.fault_table_records()))\n"
            "file.to_dataframe()\n")
    environment = dict(os.environ, PYTHONPATH=os.pathsep.join([folder.path("hide"),
                                                               os.environ["PYTHONPATH"]]))
    ran = subprocess.run([sys.executable, "-c", code], env=environment, capture_output=True,
                         text=True, check=False)
    assert ran.returncode == 1 and ran.stdout == "0\n"
    assert ran.stderr.rstrip().endswith(
        "ImportError: to_dataframe() needs pandas (Debian: python3-pandas); the records give "
        "the same rows as dicts")


class _Checker(html.parser.HTMLParser):
    """Collects the text of an HTML fragment and checks that every tag it opens is closed."""

    def __init__(self):
        super().__init__()
        self.open, self.text = [], []

    def handle_starttag(self, tag, attrs):
        self.open.append(tag)

    def handle_endtag(self, tag):
        assert self.open and self.open.pop() == tag, f"</{tag}> closes nothing"

    def handle_data(self, data):
        self.text.append(data)


def html_text(fragment):
    checker = _Checker()
    checker.feed(fragment)
    checker.close()
    assert checker.open == []
    return " ".join(checker.text)


def test_html_of_the_results(c17_run):
    output, written = c17_run
    text = html_text(output["html"])
    assert "Defect testing of circuit 16 C17" in text
    assert "63 defects, 32 vectors; coverage 53 / 126 = 42.06 %" in text
    assert "Escaped: 1 A/B" in text
    assert "63 tested defects" in html_text(output["tst_html"])
    assert "32 vectors of 5 inputs and 2 outputs" in html_text(kerbit.read_tst(written)
                                                               ._repr_html_())


def analog_trace(folder, verify_args):
    sim = boards.Boards(KERBITSIM)
    sim.options.append("--trace-analog=" + folder.path("analog.txt"))
    result = sim.run(KERBITTEST, ["-quiet", *verify_args], timeout=60)
    assert result.status == 0, result.stderr
    with open(folder.path("analog.txt")) as file:
        return file.read().splitlines()


def test_the_analog_trace_as_arrays(folder):
    source = folder.write("na2.tst", ".VECTORS 4\n.PATTERNS\n00H\n01H\n10H\n11L\n")
    lines = analog_trace(folder, ["-circuit", "11", "-verify", "-single_defect", "2", "-bicm",
                                  source])
    trace = kerbit.read_analog_trace(folder.path("analog.txt"))
    assert len(trace) == len(lines) == 8  # the reference cell, then A/gnd
    words = [line.split() for line in lines]
    numpy.testing.assert_array_equal(trace.cell, [int(w[11]) for w in words])
    numpy.testing.assert_array_equal(trace.input, [int(w[13], 16) for w in words])
    numpy.testing.assert_array_equal(trace.answer, [int(w[15], 16) for w in words])
    numpy.testing.assert_array_equal(trace.current, [float(w[17]) for w in words])
    assert trace.volts.shape == (8, 1) and trace.volts.dtype == numpy.float64
    numpy.testing.assert_array_equal(trace.volts[:, 0], [float(w[19]) for w in words])
    assert (trace.circuit == 11).all() and (trace.node == 0).all()
    defect = trace.select(cell=2)
    numpy.testing.assert_array_equal(defect.input, [0, 1, 2, 3])
    assert defect.current.dtype == numpy.float64 and len(trace.select(circuit=12)) == 0
    assert "8 answered vectors of 2 cells" in html_text(trace._repr_html_())


def test_an_analog_trace_of_cells_with_different_outputs(folder):
    path = folder.write("mixed.txt", "".join([
        "node 0 block 0x00 column 9 row 8 circuit 11 cell 0 input 0x03 answer 0x01 current "
        "1e-09 volts 0.01\n",
        "\n",
        "node 1 block 0x80 column 2 row 5 circuit 16 cell 0 input 0x1f answer 0x07 current "
        "2.5e-11 volts 4.99 5\n"]))
    trace = kerbit.read_analog_trace(path)
    numpy.testing.assert_array_equal(trace.node, [0, 1])
    numpy.testing.assert_array_equal(trace.block, [0x00, 0x80])
    numpy.testing.assert_array_equal(trace.volts, [[0.01, numpy.nan], [4.99, 5.0]])
    assert len(trace.select(node=1, circuit=16)) == 1


def test_an_analog_trace_as_a_dataframe(folder):
    pytest.importorskip("pandas", reason="python3-pandas is not installed")
    path = folder.write("two.txt", "".join(
        f"node 0 block 0x80 column 2 row 5 circuit 16 cell 0 input 0x0{k} answer 0x07 current "
        f"{k}e-11 volts 4.99 5\n" for k in range(2)))
    frame = kerbit.read_analog_trace(path).to_dataframe()
    assert list(frame.columns) == ["node", "block", "column", "row", "circuit", "cell", "input",
                                   "answer", "current", "Y0", "Y1"]
    assert frame["input"].tolist() == [0, 1] and frame["Y1"].tolist() == [5.0, 5.0]


@pytest.mark.parametrize("line, why", [
    ("node 0 block 0x00 column 9 row 8 circuit 11 cell 0 input 0x03 answer 0x01 current 1e-9\n",
     "no volts"),
    ("node 0 block 0x00 column 9 row 8 circuit 11 input 0x03 answer 0x01 current 1 volts 0\n",
     "no cell"),
    ("node 0 block 0x00 column nine row 8 circuit 11 cell 0 input 0x03 answer 0x01 current 1 "
     "volts 0\n", "invalid literal for int() with base 0: 'nine'"),
    ("node 0 block 0x00 column 9 row 8 circuit 11 cell 0 input 0x03 answer 0x01 current 1 "
     "volts 0 x\n", "could not convert string to float: 'x'"),
    ("node 0 block volts 1\n", "block has no value"),
], ids=["no volts", "no cell", "a column that is no number", "a volt that is no number",
        "a key without a value"])
def test_lines_that_are_no_trace_lines(folder, line, why):
    good = ("node 0 block 0x00 column 9 row 8 circuit 11 cell 0 input 0x00 answer 0x03 current "
            "1e-09 volts 5\n")
    path = folder.write("bad.txt", good + line)
    with pytest.raises(ValueError) as raised:
        kerbit.read_analog_trace(path)
    assert str(raised.value) == f"{path}, line 2: {why}"
