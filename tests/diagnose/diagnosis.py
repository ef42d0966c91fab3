"""Helpers of the diagnosis tests: kerbittest runs on fresh virtual boards, and kerbitdiagnose."""

import json
import os
import subprocess
from typing import List, Sequence

import harness

KERBITTEST = harness.binary("KERBITTEST")
KERBITSIM = harness.binary("KERBITSIM")
KERBITDIAGNOSE = harness.binary("KERBITDIAGNOSE")

INPUTS = {11: 2, 12: 2, 15: 4, 16: 5, 17: 5}


def exhaustive(inputs: int) -> List[str]:
    return [format(v, f"0{inputs}b") for v in range(2 ** inputs)]


def board_run(folder: harness.Folder, name: str, vectors: Sequence[str], circuit: int,
              mode: Sequence[str], sim: Sequence[str] = ()) -> str:
    """Runs kerbittest on a board started afresh; returns the result file's path."""
    path = folder.write(name, harness.tst_text(vectors))
    result = harness.run(KERBITSIM, [*sim, "--", KERBITTEST, "-circuit", str(circuit), *mode,
                                     "-quiet", path], timeout=120)
    if result.status != 0:
        raise AssertionError(result.describe())
    return path


def defect_testing(folder: harness.Folder, circuit: int, vectors: Sequence[str],
                   sim: Sequence[str] = (), tag: str = "") -> tuple:
    """The voltage and current results of every cell of the circuit."""
    voltage = board_run(folder, f"v{circuit}{tag}.tst", vectors, circuit, ["-all_defects"], sim)
    current = board_run(folder, f"i{circuit}{tag}.tst", vectors, circuit,
                        ["-all_defects", "-bicm"], sim)
    return voltage, current


def diagnose(args: Sequence[str]) -> harness.Result:
    return harness.run(KERBITDIAGNOSE, list(args), timeout=120)


def diagnose_json(args: Sequence[str]) -> dict:
    result = diagnose([*args, "--json"])
    if result.status not in (0, 1):
        raise AssertionError(result.describe())
    return json.loads(result.stdout)


def cell_names(circuit: int) -> List[str]:
    """The catalogue's defect names of the circuit, cell 1 first, as kerbittest -list prints."""
    listing = subprocess.run([KERBITTEST, "-list", "-circuit", str(circuit)], check=True,
                             capture_output=True, text=True).stdout
    names = []
    for line in listing.splitlines():
        fields = line.strip().split("\t")
        if len(fields) == 2 and fields[0].isdigit():
            names.append(fields[1])
    return names


def first_class(report: dict) -> List[str]:
    return [defect["name"] for defect in report["classes"][0]["defects"]]


def first_class_cells(report: dict) -> List[int]:
    return [cell for defect in report["classes"][0]["defects"]
            for cell in defect["catalogueCells"]]
