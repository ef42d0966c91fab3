"""What the report tests share: runs of kerbittest on fresh virtual boards, kerbitreport, and
an independent reading of the result files it reports on.

Each run of kerbittest gets a kerbitsim of its own, so that no cell carries the charge an
earlier run left into the next one.
"""

import csv
import io
import os
import random
from typing import Dict, List, Optional, Sequence

import harness

KERBITTEST = harness.binary("KERBITTEST")
KERBITSIM = harness.binary("KERBITSIM")
KERBITREPORT = harness.binary("KERBITREPORT")
EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples")
OPENS_ONLY = (12, 17)


def defect_run(circuit: int, vectors_file: str, target: str, *, bicm: bool,
               saf: bool = False) -> None:
    """Defect testing on a virtual board just powered up; the results go to `target`."""
    args = ["--", KERBITTEST, "-quiet", "-circuit", str(circuit),
            "-saf_defects" if saf else "-all_defects", "-tst", target]
    if bicm:
        args.insert(5, "-bicm")
    result = harness.run(KERBITSIM, args + [vectors_file], timeout=300)
    if result.status != 0:
        raise AssertionError(f"kerbittest failed: {result.describe()}")


def report(args: Sequence[str], **options) -> harness.Result:
    return harness.run(KERBITREPORT, list(args), argv0="kerbitreport", timeout=300, **options)


def read_results(path: str) -> Dict[str, object]:
    """The vectors (input text only with `inputs`), TABLE rows and coverage of a result file,
    read independently of the C++ reader."""
    section = None
    vectors: List[str] = []
    table: List[str] = []
    coverage: Optional[str] = None
    with open(path) as file:
        for line in file:
            line = line.strip()
            if not line:
                continue
            if line.startswith("."):
                section = line.split()[0]
                continue
            if section == ".PATTERNS":
                vectors.append(line)
            elif section == ".TABLE":
                table.append(line)
            elif section == ".COVERAGE":
                coverage = line
    return {"vectors": vectors, "table": table, "coverage": coverage}


def listing(circuit: int, saf: bool) -> List[tuple]:
    """(cell number, name) of the tested cells, as kerbittest -list prints them."""
    args = ["-list", "-circuit", str(circuit)] + (["-saf_defects"] if saf else [])
    result = harness.run(KERBITTEST, args)
    cells = []
    for line in result.stdout.decode().splitlines()[3:]:
        number, name = line.split("\t")
        cells.append((int(number), name))
    return cells


def defect_class(circuit: int, name: str) -> str:
    """The class as the catalogue derives it from the name."""
    if circuit in OPENS_ONLY:
        return "open"
    return "stuck-at" if {"gnd", "vdd"} & set(name.split("/")) else "short"


def read_csv(path: str) -> List[Dict[str, str]]:
    with open(path, newline="") as file:
        return list(csv.DictReader(file))


_TRUTH: Dict[int, Dict[str, str]] = {}


def exhaustive_text(inputs: int) -> str:
    rows = [format(v, f"0{inputs}b") + "X" for v in range(1 << inputs)]
    return f".VECTORS {len(rows)}\n\n.PATTERNS\n\n" + "".join(r + "\n" for r in rows)


def truth_table(circuit: int, inputs: int) -> Dict[str, str]:
    """The reference cell's outputs per input text, as a voltage run on a virtual board
    writes them (each circuit measured once per test process)."""
    if circuit not in _TRUTH:
        folder = harness.Folder("report-truth-")
        vectors = folder.write("all.tst", exhaustive_text(inputs))
        out = folder.path("out.tst")
        defect_run(circuit, vectors, out, bicm=False, saf=True)
        _TRUTH[circuit] = {row[:inputs]: row[inputs:] for row in read_results(out)["vectors"]}
    return _TRUTH[circuit]


def synthetic_result(circuit_inputs: int, outputs: int, defects: int, vectors: int,
                     seed: int, circuit: Optional[int] = None) -> str:
    """A result file as defect testing writes it, with marks drawn at random; with `circuit`,
    the reference outputs are that circuit's, as a real voltage run has them."""
    chance = random.Random(seed)
    table_of = truth_table(circuit, circuit_inputs) if circuit is not None else None
    rows = []
    for _ in range(vectors):
        inputs = "".join(chance.choice("01") for _ in range(circuit_inputs))
        rows.append(inputs + (table_of[inputs] if table_of else
                              "".join(chance.choice("LH") for _ in range(outputs))))
    table = ["".join("1" if chance.random() < 0.15 else "X" for _ in range(defects))
             for _ in range(vectors)]
    summary = "".join("1" if any(row[d] == "1" for row in table) else "X"
                      for d in range(defects))
    points = summary.count("1")
    text = io.StringIO()
    text.write(f".VECTORS {vectors}\n\n.PATTERNS\n\n" + "".join(r + "\n" for r in rows))
    text.write("\n.TABLE\n\n" + "".join(r + "\n" for r in table))
    text.write(f"\n.FAULTS\n\n{summary}\n\n.COVERAGE\n\n")
    text.write(f"{points} / {2 * defects} = {100 * points / (2 * defects):f} %\n")
    return text.getvalue()
