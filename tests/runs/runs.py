"""Test runs of kerbittest on virtual boards whose cells answer from a script.

Every cell a run touches is scripted, so the results fix exactly which cells differ from the
reference cell and do not depend on any chip model. A run happens in a fresh folder that holds
the run's TST files; its transcript (status, standard output, standard error and every file
of the folder afterwards) is compared with one golden file.
"""

import dataclasses
from typing import Callable, Dict, Mapping, Optional, Sequence

import boards
import harness

KERBITTEST = harness.binary("KERBITTEST")
KERBITSIM = harness.binary("KERBITSIM")

BLOCK_0X00_BASES = {0: 0, 1: 45, 2: 73, 3: 101, 4: 129, 5: 157, 6: 178, 7: 199, 8: 214,
                    9: 229, 10: 257, 11: 278, 13: 288}
# In block 0x80 cell k (from 1) lies at base + k and the reference cell right after the last.
BLOCK_0X80_BASES = {16: -1, 12: 63, 17: 77}
CELL_COUNTS = {0: 45, 1: 28, 2: 28, 3: 28, 4: 28, 5: 21, 6: 21, 7: 15, 8: 15, 9: 28, 10: 21,
               11: 10, 12: 14, 13: 10, 14: 6, 15: 86, 16: 64, 17: 96}
INPUT_COUNTS = {0: 4, 1: 4, 2: 4, 3: 4, 4: 4, 5: 4, 6: 4, 7: 3, 8: 3, 9: 2, 10: 2, 11: 2,
                12: 2, 13: 2, 14: 1, 15: 4, 16: 5, 17: 5}


def cell_address(circuit: int, cell: int):
    """(block, column, row) of a cell, from the chip's grid layout."""
    if circuit in BLOCK_0X80_BASES:
        position = BLOCK_0X80_BASES[circuit] + (cell if cell else CELL_COUNTS[circuit])
        return 0x80, position // 29, position % 29
    if circuit == 14:
        position = (298, 299, 359, 377, 378, 381)[cell]
    elif circuit == 15:
        position = 300 + cell + (0 if cell <= 58 else 1 if cell <= 75 else 3 if cell <= 77 else 4)
    else:
        position = BLOCK_0X00_BASES[circuit] + cell
    return 0x00, position // 30, position % 30


def _nand(a: int, b: int) -> int:
    return 1 - (a & b)


def _c17(v: int) -> int:
    a, b, c, d, e = [(v >> i) & 1 for i in range(5)]
    n10, n11 = _nand(a, c), _nand(c, d)
    n16, n19 = _nand(b, n11), _nand(n11, e)
    return _nand(n16, n19) << 1 | _nand(n10, n16)  # Y1 = net 23, Y0 = net 22


# The fault-free outputs of a circuit for an input byte (input A in bit 0), Y0 in bit 0.
FUNCTIONS: Dict[int, Callable[[int], int]] = {
    0: lambda v: int((v & 0x3) == 0 and (v & 0xC) == 0),
    11: lambda v: _nand(v & 1, v >> 1 & 1),
    12: lambda v: _nand(v & 1, v >> 1 & 1),
    14: lambda v: 1 - (v & 1),
    16: _c17,
    17: _c17,
}


def reference_answer(circuit: int, input_byte: int) -> int:
    """Outputs from bit 1 up, the pass bit set."""
    return FUNCTIONS[circuit](input_byte) << 1 | 1


class ChipScript(boards.Script):
    """A script that knows the addresses it answers for."""

    def __init__(self) -> None:
        super().__init__()
        self.addresses = set()

    def cell(self, block: int, column: int, row: int, **answers) -> "ChipScript":
        self.addresses.add((block, column, row))
        return super().cell(block, column, row, **answers)


def chip_script(circuit: int, differences: Mapping[int, Mapping[int, int]]) -> ChipScript:
    """Every cell of the circuit answers as the reference, except the given inputs of the
    given cells, which answer the given bytes."""
    script = ChipScript()
    inputs = range(1 << INPUT_COUNTS[circuit])
    for cell in range(CELL_COUNTS[circuit]):
        answers = {v: reference_answer(circuit, v) for v in inputs}
        answers.update(differences.get(cell, {}))
        script.cell(*cell_address(circuit, cell), answers=answers)
    return script


def exhaustive(inputs: int, repeat_to: Optional[int] = None) -> list:
    """Every input combination in counting order, first column most significant, repeated
    until `repeat_to` vectors when given."""
    combos = [format(v, f"0{inputs}b") for v in range(1 << inputs)]
    total = repeat_to if repeat_to is not None else len(combos)
    return [combos[k % len(combos)] for k in range(total)]


@dataclasses.dataclass
class Run:
    result: harness.Result
    files_before: Dict[str, bytes]
    files_after: Dict[str, bytes]
    sim: boards.Boards

    def transcript(self) -> bytes:
        parts = [b"--- status %d\n" % self.result.status]
        for label, data in (("stdout", self.result.stdout), ("stderr", self.result.stderr)):
            parts.append(b"--- %s (%d bytes)\n" % (label.encode(), len(data)) + data)
        for name in sorted(set(self.files_before) | set(self.files_after)):
            after = self.files_after.get(name)
            if after is None:
                parts.append(b"--- file %s: removed\n" % name.encode())
            elif self.files_before.get(name) == after:
                parts.append(b"--- file %s: unchanged\n" % name.encode())
            else:
                parts.append(b"--- file %s (%d bytes)\n" % (name.encode(), len(after)) + after)
        return b"".join(part if part.endswith(b"\n") else part + b"\n" for part in parts)


def _check_only_scripted_cells(sim: boards.Boards, addresses) -> None:
    """A run that reaches an unscripted cell would test the chip model, not the tool."""
    block = row = None
    for line in sim.trace():
        if line.direction != ">" or not line.data:
            continue
        kind = line.data[0]
        if kind in (0x30, 0x40):
            block = 0x00 if kind == 0x30 else 0x80
        elif kind == 0x00 and len(line.data) == 2:
            row = line.data[1]
        elif kind == 0x10 and len(line.data) == 2:
            if (block, line.data[1], row) not in addresses:
                raise AssertionError(f"the run reached the unscripted cell block 0x{block:02x} "
                                     f"column {line.data[1]} row {row}")


def run_tool(args: Sequence[str], files: Mapping[str, str], *, boards_count: int = 1,
             script: Optional[boards.Script] = None, faults: Sequence[boards.Fault] = ()) -> Run:
    """Runs kerbittest `args` under kerbitsim in a new folder holding `files`."""
    folder = harness.Folder(prefix="runs-")
    for name, text in files.items():
        folder.write(name, text)
    before = folder.snapshot()
    sim = boards.Boards(KERBITSIM, boards=boards_count, script=script, faults=faults)
    result = sim.run(KERBITTEST, args, cwd=folder.root)
    if isinstance(script, ChipScript):
        _check_only_scripted_cells(sim, script.addresses)
    return Run(result, before, folder.snapshot(), sim)


class RunTestCase(harness.BinaryTestCase):
    def assertTranscript(self, run: Run, golden_name: str) -> None:
        problem = harness.compare(harness.golden(__file__, golden_name), run.transcript(),
                                  "transcript")
        if problem:
            self.fail(run.result.describe() + "\n" + problem)
