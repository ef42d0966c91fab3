"""The analog trace of the virtual board (kerbitsim --trace-analog FILE) as numpy arrays.

Each line of the trace is one answered vector of one cell:

    node N block 0xBB column C row R circuit K cell L input 0xII answer 0xAA current A volts V...

with the supply current A in amperes and then each output's voltage, Y0 first.
"""

import html
import os
from typing import Any, Dict, List, Optional, Union

import numpy

# The fields before "volts", each a number: the integer fields in decimal or 0x hex.
_INTEGER_FIELDS = ["node", "block", "column", "row", "circuit", "cell", "input", "answer"]
_FIELDS = _INTEGER_FIELDS + ["current"]


class AnalogTrace:
    """The lines of an analog trace, one entry per answered vector, in the order of the file.

    ``node`` (the board), ``block``, ``column``, ``row`` (the cell's address), ``circuit``,
    ``cell``, ``input`` (the input byte), ``answer`` (the answer byte) are int64 arrays;
    ``current`` the supply current in amperes (float64); ``volts`` the output voltages
    (float64, one row per line and one column per output, Y0 first; NaN past the outputs of a
    cell with fewer of them than the widest cell of the trace).
    """

    __slots__ = _FIELDS + ["volts"]

    node: numpy.ndarray
    block: numpy.ndarray
    column: numpy.ndarray
    row: numpy.ndarray
    circuit: numpy.ndarray
    cell: numpy.ndarray
    input: numpy.ndarray
    answer: numpy.ndarray
    current: numpy.ndarray
    volts: numpy.ndarray

    def __init__(self, fields: Dict[str, numpy.ndarray], volts: numpy.ndarray) -> None:
        for name in _FIELDS:
            setattr(self, name, fields[name])
        self.volts = volts

    def __len__(self) -> int:
        return len(self.current)

    def select(self, *, circuit: Optional[int] = None, cell: Optional[int] = None,
               node: Optional[int] = None) -> "AnalogTrace":
        """The lines of one circuit, cell or board (any of them together), as a trace."""
        chosen = numpy.ones(len(self), dtype=bool)
        for name, value in (("circuit", circuit), ("cell", cell), ("node", node)):
            if value is not None:
                chosen &= getattr(self, name) == value
        return AnalogTrace({name: getattr(self, name)[chosen] for name in _FIELDS},
                           self.volts[chosen])

    def to_dataframe(self) -> Any:
        """The trace as a pandas DataFrame: the fields, then one column per output (Y0, Y1...)."""
        from ._analysis import pandas_module
        pandas = pandas_module()
        data = {name: getattr(self, name) for name in _FIELDS}
        for k in range(self.volts.shape[1]):
            data[f"Y{k}"] = self.volts[:, k]
        return pandas.DataFrame(data)

    def __repr__(self) -> str:
        return f"<kerbit.AnalogTrace {len(self)} lines>"

    def _repr_html_(self) -> str:
        cells = len(set(zip(self.circuit.tolist(), self.cell.tolist())))
        text = f"{len(self)} answered vectors of {cells} cells"
        if len(self):
            text += (f"; supply current {self.current.min():.6g} A to "
                     f"{self.current.max():.6g} A")
        return f"<p><strong>Analog trace</strong>: {html.escape(text)}</p>"


def _bad_line(path: Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"], number: int,
              why: str) -> ValueError:
    return ValueError(f"{os.fsdecode(path)}, line {number}: {why}")


def read_analog_trace(path: Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]
                      ) -> AnalogTrace:
    """Reads the file of kerbitsim --trace-analog FILE. ValueError naming the line for a line
    that is not a trace line; OSError when the file cannot be read."""
    columns: Dict[str, List[Any]] = {name: [] for name in _FIELDS}
    volts: List[List[float]] = []
    with open(path, encoding="ascii", errors="replace") as file:
        for number, line in enumerate(file, 1):
            words = line.split()
            if not words:
                continue
            try:
                at = words.index("volts")
            except ValueError:
                raise _bad_line(path, number, "no volts") from None
            pairs = words[:at]
            if len(pairs) % 2:
                raise _bad_line(path, number, f"{pairs[-1]} has no value")
            given = dict(zip(pairs[::2], pairs[1::2]))
            try:
                for name in _INTEGER_FIELDS:
                    columns[name].append(int(given[name], 0))
                columns["current"].append(float(given["current"]))
                volts.append([float(word) for word in words[at + 1:]])
            except KeyError as missing:
                raise _bad_line(path, number, f"no {missing.args[0]}") from None
            except ValueError as error:
                raise _bad_line(path, number, str(error)) from None
    fields = {name: numpy.array(columns[name], dtype=numpy.int64) for name in _INTEGER_FIELDS}
    fields["current"] = numpy.array(columns["current"], dtype=numpy.float64)
    width = max((len(v) for v in volts), default=0)
    table = numpy.full((len(volts), width), numpy.nan)
    for k, values in enumerate(volts):
        table[k, :len(values)] = values
    return AnalogTrace(fields, table)
