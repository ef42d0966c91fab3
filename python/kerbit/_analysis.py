"""Results as rows for analysis: records (lists of dicts), pandas DataFrames when pandas is
installed, and HTML for notebooks. The package's own result classes take these as methods
(see __init__.py), so that analysis code stays in Python, where pandas is."""

import html
from typing import Any, Dict, List, Optional

import numpy

# Rows at most shown by an object's HTML: a notebook cell, not a report.
_HTML_ROWS = 16


def pandas_module() -> Any:
    """pandas, or an ImportError that says where to get it."""
    try:
        import pandas  # type: ignore[import]  # no stubs in Debian 12
    except ImportError:
        raise ImportError("to_dataframe() needs pandas (Debian: python3-pandas); "
                          "the records give the same rows as dicts") from None
    return pandas


# Defect testing: one row per tested defect.

DEFECT_COLUMNS = ["cell", "name", "defect_class", "detected", "vectors_detecting", "first_vector"]


def _detections(table: numpy.ndarray):
    """Per column: how many vectors detect it, and the first that does (-1 for none)."""
    counts = table.sum(axis=0, dtype=numpy.int64)
    if table.shape[0] == 0:
        return counts, numpy.full(table.shape[1], -1, dtype=numpy.int64)
    firsts = numpy.where(counts > 0, table.argmax(axis=0), -1)
    return counts, firsts


def defect_records(self) -> List[Dict[str, Any]]:
    """One row per tested defect, in fault-table column order: cell (its number), name,
    defect_class (its name: "stuck-at", "short", "open"), detected, vectors_detecting (how
    many vectors detect it) and first_vector (the first that does, None when none does)."""
    counts, firsts = _detections(self.fault_table)
    return [{"cell": cell.index, "name": cell.name, "defect_class": cell.defect_class_name,
             "detected": bool(counts[c] > 0), "vectors_detecting": int(counts[c]),
             "first_vector": int(firsts[c]) if firsts[c] >= 0 else None}
            for c, cell in enumerate(self.cells)]


def defect_dataframe(self) -> Any:
    """to_records() as a pandas DataFrame; first_vector is a nullable integer (<NA> for none)."""
    pandas = pandas_module()
    frame = pandas.DataFrame.from_records(self.to_records(), columns=DEFECT_COLUMNS)
    frame["first_vector"] = frame["first_vector"].astype("Int64")
    return frame


# A result file's fault table in long form: one row per vector and tested defect.

TABLE_COLUMNS = ["vector", "column", "cell", "name", "defect_class", "mark", "detected"]


def _tested_cells(file) -> Optional[list]:
    if file.circuit is None or file.defects is None:
        return None
    return file.circuit.selected_cells(file.defects)


def _long_form(file) -> Dict[str, numpy.ndarray]:
    table = file.fault_table
    vectors, columns = table.shape
    cells = _tested_cells(file)

    def per_column(values) -> numpy.ndarray:
        return numpy.tile(numpy.array(values, dtype=object), vectors)

    if cells is None:
        nothing = [None] * columns
        cell_numbers, names, classes = per_column(nothing), per_column(nothing), per_column(nothing)
    else:
        cell_numbers = per_column([cell.index for cell in cells])
        names = per_column([cell.name for cell in cells])
        classes = per_column([cell.defect_class_name for cell in cells])
    return {
        "vector": numpy.repeat(numpy.arange(vectors), columns),
        "column": numpy.tile(numpy.arange(columns), vectors),
        "cell": cell_numbers,
        "name": names,
        "defect_class": classes,
        "mark": file.table_marks.reshape(-1).view("S1").astype(str),
        "detected": table.reshape(-1).astype(bool),
    }


def fault_table_records(self) -> List[Dict[str, Any]]:
    """The fault table in long form, one row per vector and tested defect, vector by vector:
    vector, column (of the table), cell, name and defect_class of the column's cell (None when
    the file was read without a circuit), mark (X, 0, 1 or &) and detected. Empty without a
    table."""
    data = _long_form(self)
    rows = len(data["vector"])
    plain = {name: values.tolist() for name, values in data.items()}
    return [{name: plain[name][k] for name in TABLE_COLUMNS} for k in range(rows)]


def fault_table_dataframe(self) -> Any:
    """fault_table_records() as a pandas DataFrame, built column by column; cell is a
    nullable integer."""
    pandas = pandas_module()
    data = _long_form(self)
    frame = pandas.DataFrame({name: data[name] for name in TABLE_COLUMNS})
    frame["cell"] = frame["cell"].astype("Int64")
    return frame


# HTML for notebooks.

def _table(header: List[str], rows: List[List[Any]], more: int = 0) -> str:
    cells = "".join(f"<th>{html.escape(str(h))}</th>" for h in header)
    body = "".join("<tr>" + "".join(f"<td>{html.escape(str(v))}</td>" for v in row) + "</tr>"
                   for row in rows)
    tail = (f"<tr><td colspan=\"{len(header)}\">... {more} more</td></tr>" if more > 0 else "")
    return f"<table><thead><tr>{cells}</tr></thead><tbody>{body}{tail}</tbody></table>"


def _title(text: str) -> str:
    return f"<p><strong>{html.escape(text)}</strong></p>"


def _circuit_text(circuit) -> str:
    return f"circuit {circuit.index} {circuit.name} ({circuit.description})"


def _method(bicm: bool) -> str:
    return "current (BiCM)" if bicm else "voltage"


def _coverage_text(coverage) -> str:
    if coverage is None:
        return "no coverage"
    points, maximum, percent = coverage
    return f"coverage {points} / {maximum} = {percent:.2f} %"


def defect_test_html(self) -> str:
    records = self.to_records()
    classes: Dict[str, List[int]] = {}
    for record in records:
        counts = classes.setdefault(record["defect_class"], [0, 0])
        counts[0] += 1
        counts[1] += record["detected"]
    rows = [[name, tested, detected, tested - detected]
            for name, (tested, detected) in classes.items()]
    escaped = [f"{r['cell']} {r['name']}" for r in records if not r["detected"]]
    shown = ", ".join(escaped[:_HTML_ROWS]) + (" ..." if len(escaped) > _HTML_ROWS else "")
    return (_title(f"Defect testing of {_circuit_text(self.circuit)} by {_method(self.bicm)}")
            + f"<p>{len(self.cells)} defects, {self.fault_table.shape[0]} vectors; "
            + html.escape(_coverage_text(self.coverage)) + "</p>"
            + _table(["class", "tested", "detected", "escaped"], rows)
            + (f"<p>Escaped: {html.escape(shown)}</p>" if escaped else ""))


def _bits(row) -> str:
    return "".join(str(int(b)) for b in row)


def tst_file_html(self) -> str:
    circuit = f" for {_circuit_text(self.circuit)}" if self.circuit is not None else ""
    count = self.vector_count
    rows = [[k, _bits(self.inputs[k]), _bits(self.outputs[k])]
            for k in range(min(count, _HTML_ROWS))]
    results = (f"{self.fault_count} tested defects, {_coverage_text(self.coverage)}"
               if self.fault_count else "no results")
    return (_title(f"TST file{circuit}")
            + f"<p>{count} vectors of {self.input_count} inputs and {self.output_count} "
            + f"outputs; {html.escape(results)}</p>"
            + _table(["vector", "inputs", "outputs"], rows, count - len(rows)))


def _cell_text(cell) -> str:
    return f"cell {cell.index} ({cell.name or 'reference'}) of {_circuit_text(cell.circuit)}"


def truth_table_html(self) -> str:
    inputs = self.tst.inputs
    count = len(self.raw)
    rows = []
    for k in range(min(count, _HTML_ROWS)):
        outputs = " ".join(f"{b}{'*' if d else ''}"
                           for b, d in zip(self.outputs[k][::-1], self.differs[k][::-1]))
        rows.append([k, _bits(inputs[k]), outputs, "Pass" if self.passed[k] else "Fail"])
    return (_title(f"Truth table of {_cell_text(self.cell)} by {_method(self.bicm)}")
            + f"<p>{count} vectors; * marks an output that differs from the reference cell's"
            + "</p>"
            + _table(["vector", "inputs", "outputs Y(n-1)..Y0", "current monitor"], rows,
                     count - len(rows)))


def verification_html(self) -> str:
    failed = self.failed
    count = failed.shape[0]
    failing = int(failed.any(axis=1).sum()) if count else 0
    header = ["vector"] + (["pass bit"] if self.bicm else
                           [f"Y{j}" for j in range(failed.shape[1])])
    rows = [[k] + ["Fail" if f else "OK" for f in failed[k]]
            for k in range(min(count, _HTML_ROWS))]
    return (_title(f"Verification of {_cell_text(self.cell)} by {_method(self.bicm)}")
            + f"<p>{failing} of {count} vectors fail</p>"
            + _table(header, rows, count - len(rows)))
