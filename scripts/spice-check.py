#!/usr/bin/env python3
"""Checks the virtual board's chip model against ngspice, cell by cell.

Every reference cell is solved for the DC operating point of each input vector; every defective
cell (shorts, stuck-ats and opens) is run as one transient from power-up through a sequence in
which each vector follows every possible initialising vector, as the model answers each vector
from the state the one before left. The decks come from `spicecheck`, which writes them from the model's own netlists, and so do the model's
answers. A verdict is one vector's answer byte: all output logic values (threshold vdd / 2) and
the pass bit (supply current below the threshold).

Exit status: 0 when every disagreement is in the known list and every reference cell agrees,
1 otherwise, 2 when the check itself could not run.
"""

import argparse
import concurrent.futures
import dataclasses
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
DEFAULT_KNOWN = ROOT / "tests" / "spice" / "known-disagreements.txt"
# The model's read-out limits; --set vdd=... or currentThreshold=... changes them for both sides.
LIMITS = {"vdd": 5.0, "currentThreshold": 10e-6}
NGSPICE_TIMEOUT = 600  # seconds for one deck; the largest transient takes a few seconds


class CheckError(Exception):
    """The comparison could not be made (a tool missing or failing)."""


@dataclasses.dataclass
class CellInfo:
    circuit: int
    circuit_name: str
    cell: int
    defect_class: int
    sequential: bool
    inputs: int
    outputs: int
    name: str

    @property
    def mode(self):
        return "dc" if self.defect_class == 0 else "tran"


@dataclasses.dataclass
class Answer:
    """One step's answer: output bits, pass bit and the figures behind them."""
    input: int
    outputs: int
    passes: bool
    current: float
    volts: list
    converged: bool = True


@dataclasses.dataclass(frozen=True)
class Key:
    circuit: int
    cell: int
    mode: str
    step: int
    quantity: str  # "Y0", "Y1", ... or "pass"


@dataclasses.dataclass
class Disagreement:
    key: Key
    input: int
    model: str
    spice: str
    cause: str


@dataclasses.dataclass
class CellResult:
    info: CellInfo
    compared: int
    agreed: int
    disagreements: list


# ----------------------------------------------------------------------------- parsing

CELL_LINE = re.compile(r"cell (\d+) (\d+) circuit (\S+) class (\d+) (sequential|combinational) "
                       r"inputs (\d+) outputs (\d+) name (\S+)$")
MODEL_LINE = re.compile(r"step (\d+) input (\d+) outputs (\d+) pass ([01]) current (\S+) "
                        r"converged ([01]) volts ?(.*)$")
VALUE_LINE = re.compile(r"(y\d+|supply)_(\d+) = (\S+)$")


def matched_lines(text, pattern, what):
    """The groups of each line of spicecheck's `what` output; any other line is an error."""
    for line in text.splitlines():
        match = pattern.match(line.strip())
        if not match:
            raise CheckError(f"spicecheck {what}: unexpected line {line!r}")
        yield match.groups()


def parse_cells(text):
    cells = []
    for c, k, circuit_name, cls, seq, ins, outs, name in matched_lines(text, CELL_LINE, "cells"):
        cells.append(CellInfo(int(c), circuit_name, int(k), int(cls), seq == "sequential",
                              int(ins), int(outs), name))
    return cells


def parse_model(text):
    answers = []
    lines = matched_lines(text, MODEL_LINE, "model")
    for step, byte, outs, passes, current, converged, volts in lines:
        if int(step) != len(answers):
            raise CheckError(f"spicecheck model: step {step} out of order")
        answers.append(Answer(int(byte), int(outs), passes == "1", float(current),
                              [float(v) for v in volts.split()], converged == "1"))
    return answers


def answer_from_figures(byte, volts, current):
    outputs = sum(1 << k for k, v in enumerate(volts) if v > LIMITS["vdd"] / 2)
    return Answer(byte, outputs, current < LIMITS["currentThreshold"], current, volts)


def parse_dc_output(text, vectors, output_count):
    """Answers from the printed operating points (y<k>_<step>, supply_<step>); None where
    ngspice found none."""
    values = {}
    for line in text.splitlines():
        match = VALUE_LINE.match(line.strip())
        if match:
            values[(match.group(1), int(match.group(2)))] = float(match.group(3))
    answers = []
    names = [f"y{k}" for k in range(output_count)]
    for step, byte in enumerate(vectors):
        if all((n, step) in values for n in names + ["supply"]):
            answers.append(answer_from_figures(byte, [values[(n, step)] for n in names],
                                               values[("supply", step)]))
        else:
            answers.append(None)
    return answers


def parse_tran_data(text, sequence, output_count):
    """Answers from the samples at the end of each step (row k + 1 ends vector k)."""
    rows = []
    for line in text.splitlines()[1:]:
        fields = line.split()
        if fields:
            rows.append([float(f) for f in fields])
    answers = [None] * len(sequence)
    for k in range(len(sequence)):
        if k + 1 < len(rows) and len(rows[k + 1]) == output_count + 2:
            row = rows[k + 1]
            answers[k] = answer_from_figures(sequence[k], row[1:1 + output_count], row[-1])
    return answers


# ----------------------------------------------------------------------------- comparison

def near_threshold(volts):
    return abs(volts - LIMITS["vdd"] / 2) < LIMITS["vdd"] / 20


def current_near_threshold(current):
    return LIMITS["currentThreshold"] / 3 < current < LIMITS["currentThreshold"] * 3


def cause_of(quantity, model, spice):
    """A first reading of why two answers differ; the docs give the full reason."""
    if not model.converged:
        return "model ended at its step bound (oscillating feedback)"
    if quantity == "pass":
        if current_near_threshold(model.current) or current_near_threshold(spice.current):
            return "supply current near the threshold"
        return "supply current differs"
    k = int(quantity[1:])
    if near_threshold(model.volts[k]) or near_threshold(spice.volts[k]):
        return "output near vdd/2"
    return "output level differs"


def describe(quantity, answer):
    if quantity == "pass":
        return f"{'pass' if answer.passes else 'fail'} ({answer.current:.3g} A)"
    k = int(quantity[1:])
    return f"{(answer.outputs >> k) & 1} ({answer.volts[k]:.3f} V)"


def compare(info, model, spice):
    """Verdict by verdict: one verdict per step, the whole answer byte."""
    result = CellResult(info, 0, 0, [])
    for step, (m, s) in enumerate(zip(model, spice)):
        result.compared += 1
        if s is None:
            key = Key(info.circuit, info.cell, info.mode, step, "op")
            result.disagreements.append(Disagreement(key, m.input, "solved", "no solution",
                                                     "ngspice found no solution"))
            continue
        differing = [f"Y{k}" for k in range(info.outputs) if ((m.outputs ^ s.outputs) >> k) & 1]
        if m.passes != s.passes:
            differing.append("pass")
        if not differing:
            result.agreed += 1
        for quantity in differing:
            key = Key(info.circuit, info.cell, info.mode, step, quantity)
            result.disagreements.append(Disagreement(key, m.input, describe(quantity, m),
                                                     describe(quantity, s),
                                                     cause_of(quantity, m, s)))
    return result


@dataclasses.dataclass
class KnownList:
    """Documented disagreements, each one verdict bit, and the cause of each cell's."""
    keys: set = dataclasses.field(default_factory=set)
    causes: dict = dataclasses.field(default_factory=dict)  # (circuit, cell) -> text

    def cause_of(self, result):
        """The written cause of a disagreeing cell, or a first reading of its first bit."""
        return self.causes.get((result.info.circuit, result.info.cell),
                               "unexplained: " + result.disagreements[0].cause)


def read_known(path):
    """Lines "cause CIRCUIT CELL TEXT" and "CIRCUIT CELL dc|tran STEP QUANTITY"; # comments."""
    known = KnownList()
    if path is None or not path.exists():
        return known
    for number, line in enumerate(path.read_text().splitlines(), 1):
        fields = line.partition("#")[0].split()
        if not fields:
            continue
        try:
            if fields[0] == "cause" and len(fields) >= 4:
                known.causes[(int(fields[1]), int(fields[2]))] = " ".join(fields[3:])
                continue
            if len(fields) == 5 and fields[2] in ("dc", "tran"):
                known.keys.add(Key(int(fields[0]), int(fields[1]), fields[2], int(fields[3]),
                                   fields[4]))
                continue
        except ValueError:
            pass
        raise CheckError(f"{path}:{number}: expected 'cause CIRCUIT CELL TEXT' or "
                         f"'CIRCUIT CELL dc|tran STEP QUANTITY'")
    return known


def write_known(path, results, known):
    """The current disagreements as the new known list, keeping the causes written so far."""
    lines = ["# Disagreements between the chip model and ngspice that are understood, one verdict",
             "# bit a line: CIRCUIT CELL dc|tran STEP QUANTITY (STEP counts from 0 in the cell's",
             "# vector sequence). Each cell's cause is on its 'cause' line. Written by",
             "# scripts/spice-check.py --write-known; the causes are edited by hand.", ""]
    for r in results:
        if not r.disagreements:
            continue
        lines.append(f"cause {r.info.circuit} {r.info.cell} {known.cause_of(r)}")
        for d in r.disagreements:
            k = d.key
            lines.append(f"{k.circuit} {k.cell} {k.mode} {k.step} {k.quantity}")
        lines.append("")
    path.write_text("\n".join(lines))


def verdict(results, known):
    """Exit status and the findings that decide it."""
    problems = []
    for r in results:
        for d in r.disagreements:
            if r.info.defect_class == 0:
                problems.append(f"reference cell disagrees: {format_key(d)}")
            elif d.key not in known.keys:
                problems.append(f"disagreement not in the known list: {format_key(d)}")
    return (1 if problems else 0), problems


def stale_entries(results, known):
    """Known disagreements of checked cells that now agree."""
    checked = {(r.info.circuit, r.info.cell) for r in results}
    found = {d.key for r in results for d in r.disagreements}
    return sorted((k for k in known.keys if (k.circuit, k.cell) in checked and k not in found),
                  key=lambda k: (k.circuit, k.cell, k.step, k.quantity))


def format_key(d):
    k = d.key
    return (f"circuit {k.circuit} cell {k.cell} {k.mode} step {k.step} input {d.input} "
            f"{k.quantity}: model {d.model}, ngspice {d.spice} ({d.cause})")


# ----------------------------------------------------------------------------- selection

def representative(cells, known):
    """Every reference cell; per circuit the first cell of each class, and the first sequential
    open; every cell with a known disagreement, so that the list stays checked."""
    chosen = []
    seen = set()
    known_cells = {(k.circuit, k.cell) for k in known.keys}
    for c in cells:
        group = (c.circuit, c.defect_class, c.sequential if c.defect_class == 4 else False)
        if c.defect_class == 0 or group not in seen or (c.circuit, c.cell) in known_cells:
            chosen.append(c)
        seen.add(group)
    return chosen


# ----------------------------------------------------------------------------- running

def run(command, cwd=None, timeout=None, check=True):
    try:
        done = subprocess.run(command, cwd=cwd, capture_output=True, text=True, timeout=timeout)
    except FileNotFoundError:
        raise CheckError(f"cannot run {command[0]}")
    except subprocess.TimeoutExpired:
        raise CheckError(f"{' '.join(map(str, command))}: no answer within {timeout} s")
    if check and done.returncode != 0:
        raise CheckError(f"{' '.join(map(str, command))} failed ({done.returncode}): "
                         f"{done.stderr.strip()[-500:]}")
    return done.stdout


def check_cell(info, spicecheck, ngspice, keep):
    """`spicecheck` is the program and its NAME=VALUE settings."""
    deck = run([*spicecheck, f"{info.mode}-deck", str(info.circuit), str(info.cell)])
    model = parse_model(run([*spicecheck, f"{info.mode}-model", str(info.circuit),
                             str(info.cell)]))
    sequence = [a.input for a in model]
    with tempfile.TemporaryDirectory(prefix="spice-check-") as work:
        work = pathlib.Path(work)
        (work / "cell.cir").write_text(deck)
        # ngspice -b ends with status 1 after a deck without analysis lines, as ours are; a
        # result that is missing shows as a disagreement instead.
        printed = run([ngspice, "-b", "cell.cir"], cwd=work, timeout=NGSPICE_TIMEOUT,
                      check=False)
        if info.mode == "dc":
            spice = parse_dc_output(printed, sequence, info.outputs)
        else:
            data = work / "tran.data"
            spice = parse_tran_data(data.read_text() if data.exists() else "", sequence,
                                    info.outputs)
        if keep is not None:
            stem = f"c{info.circuit}-k{info.cell}-{info.mode}"
            shutil.copy(work / "cell.cir", keep / f"{stem}.cir")
            (keep / f"{stem}.out").write_text(printed)
            if (work / "tran.data").exists():
                shutil.copy(work / "tran.data", keep / f"{stem}.data")
    return compare(info, model, spice)


def find_spicecheck(given):
    if given:
        return given
    # The default preset's build first, then any other build folder.
    candidates = [ROOT / "build" / "default" / "sim" / "spicecheck" / "spicecheck"]
    candidates += sorted(ROOT.glob("build*/sim/spicecheck/spicecheck"))
    candidates += sorted(ROOT.glob("build/*/sim/spicecheck/spicecheck"))
    for build in candidates:
        if build.is_file() and os.access(build, os.X_OK):
            return str(build)
    found = shutil.which("spicecheck")
    if not found:
        raise CheckError("no spicecheck program: build the target spicecheck or pass --spicecheck")
    return found


# ----------------------------------------------------------------------------- report

CLASS_NAMES = {0: "reference", 2: "short", 3: "stuck-at", 4: "open"}


def percent(agreed, compared):
    return f"{100.0 * agreed / compared:.2f} %" if compared else "-"


def tally(results, key):
    table = {}
    for r in results:
        row = table.setdefault(key(r), [0, 0, 0, 0])
        row[0] += 1
        row[1] += r.compared
        row[2] += r.agreed
        row[3] += 1 if r.agreed == r.compared else 0
    return table


def report_lines(results, markdown):
    lines = []
    header = ["Circuit", "Name", "Class", "Cells", "Cells agreeing", "Verdicts", "Agreeing"]

    def row(circuit, name, cls, counts):
        cells, compared, agreed, whole = counts
        return [circuit, name, cls, str(cells), str(whole), str(compared),
                f"{agreed} ({percent(agreed, compared)})"]

    def class_label(cls):
        return f"{cls} {CLASS_NAMES.get(cls, '')}"

    rows = []
    for (circuit, cls), counts in sorted(
            tally(results, lambda r: (r.info.circuit, r.info.defect_class)).items()):
        name = next(r.info.circuit_name for r in results if r.info.circuit == circuit)
        rows.append(row(str(circuit), name, class_label(cls), counts))
    for cls, counts in sorted(tally(results, lambda r: r.info.defect_class).items()):
        rows.append(row("all", "", class_label(cls), counts))
    rows.append(row("all", "", "all", tally(results, lambda r: 0).get(0, [0, 0, 0, 0])))
    if markdown:
        lines.append("| " + " | ".join(header) + " |")
        lines.append("|" + "---|" * len(header))
        lines.extend("| " + " | ".join(row) + " |" for row in rows)
    else:
        widths = [max(len(x) for x in column) for column in zip(header, *rows)]
        for row in [header] + rows:
            lines.append("  ".join(x.ljust(w) for x, w in zip(row, widths)).rstrip())
    return lines


def cell_lines(results, known, markdown):
    """One line (or table row) per disagreeing cell: its verdict bits by step and the cause."""
    lines = []
    if markdown:
        lines.append("| Circuit | Cell | Defect | Run | Verdicts | Bits | Cause | Steps (step:input quantities) |")
        lines.append("|---|---|---|---|---|---|---|---|")
    for r in results:
        if not r.disagreements:
            continue
        by_step = {}
        for d in r.disagreements:
            by_step.setdefault((d.key.step, d.input), []).append(d.key.quantity)
        steps = ", ".join(f"{step}:{byte:02x} {' '.join(q)}" for (step, byte), q in by_step.items())
        cause = known.cause_of(r)
        info = r.info
        if markdown:
            lines.append(f"| {info.circuit} | {info.cell} | {info.name} | {info.mode} | "
                         f"{r.compared - r.agreed} of {r.compared} | {len(r.disagreements)} | "
                         f"{cause} | {steps} |")
        else:
            lines.append(f"  circuit {info.circuit} cell {info.cell} {info.name} ({info.mode}): "
                         f"{r.compared - r.agreed} of {r.compared} verdicts -- {cause}")
    return lines


# ----------------------------------------------------------------------------- main

def main(argv=None):
    parser = argparse.ArgumentParser(description="Compare the chip model with ngspice.")
    parser.add_argument("--spicecheck", help="the spicecheck program (default: a build's)")
    parser.add_argument("--ngspice", default="ngspice", help="the ngspice program")
    parser.add_argument("--subset", action="store_true",
                        help="a representative subset instead of every cell")
    parser.add_argument("--circuit", type=int, action="append",
                        help="only this circuit (may be repeated)")
    parser.add_argument("--cell", type=int, action="append",
                        help="only this cell number (with --circuit)")
    parser.add_argument("--known", type=pathlib.Path, default=DEFAULT_KNOWN,
                        help="list of known disagreements")
    parser.add_argument("--jobs", type=int, default=min(4, os.cpu_count() or 1))
    parser.add_argument("--markdown", action="store_true", help="report as Markdown tables")
    parser.add_argument("--keep", type=pathlib.Path, help="keep decks and outputs in this folder")
    parser.add_argument("--write-known", type=pathlib.Path,
                        help="write the disagreements found as a known list to this file")
    parser.add_argument("--verbose", action="store_true", help="list every disagreement")
    parser.add_argument("--set", action="append", default=[], metavar="NAME=VALUE",
                        help="a model parameter or transient timing field for both sides "
                             "(the known list holds for the defaults only)")
    args = parser.parse_args(argv)
    try:
        ngspice = shutil.which(args.ngspice)
        if not ngspice:
            raise CheckError(f"{args.ngspice} not found: install the Debian package ngspice")
        spicecheck = find_spicecheck(args.spicecheck)
        known = read_known(args.known)
        for setting in args.set:
            name, equals, value = setting.partition("=")
            if not equals:
                raise CheckError(f"--set {setting}: expected NAME=VALUE")
            if name in LIMITS:
                try:
                    LIMITS[name] = float(value)
                except ValueError:
                    raise CheckError(f"--set {setting}: not a number")
        cells = parse_cells(run([spicecheck, *args.set, "cells"]))
        chosen = representative(cells, known) if args.subset else cells
        if args.circuit:
            chosen = [c for c in chosen if c.circuit in args.circuit]
        if args.cell:
            chosen = [c for c in chosen if c.cell in args.cell]
        if not chosen:
            raise CheckError("no cell chosen")
        if args.keep is not None:
            args.keep.mkdir(parents=True, exist_ok=True)
        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
            results = list(pool.map(
                lambda info: check_cell(info, (spicecheck, *args.set), ngspice, args.keep),
                chosen))
    except CheckError as error:
        print(f"spice-check: {error}", file=sys.stderr)
        return 2
    print(f"Chip model against ngspice: {len(results)} cells "
          f"({'representative subset' if args.subset else 'all chosen cells'})")
    for line in report_lines(results, args.markdown):
        print(line)
    total = sum(len(r.disagreements) for r in results)
    print(f"\nDisagreeing verdict bits: {total}, by cell:")
    for line in cell_lines(results, known, args.markdown):
        print(line)
    if args.verbose:
        for r in results:
            for d in r.disagreements:
                print(("- " if args.markdown else "  ") + format_key(d))
    if args.write_known is not None:
        write_known(args.write_known, results, known)
    status, problems = verdict(results, known)
    for problem in problems:
        print(f"spice-check: {problem}", file=sys.stderr)
    for key in stale_entries(results, known):
        print(f"spice-check: note: a known disagreement now agrees, rewrite the list with "
              f"--write-known: {key.circuit} {key.cell} {key.mode} {key.step} {key.quantity}",
              file=sys.stderr)
    return status


if __name__ == "__main__":
    sys.exit(main())
