#!/usr/bin/env python3
"""Checks the virtual board's chip model against ngspice, cell by cell.

Every cell is run as one transient from power-up through its own seeded walk: every ordered
pair of input bytes once, in an order the cell's seed shuffles, then random vectors (so random
triples too), each vector applied for the model's dwell time with its input edges; every
reference cell and every short (class 2) and stuck-at (class 3) cell is also solved for the DC
operating point of each input vector on its own. The decks come from `spicecheck`, which writes them from the
model's own netlists, and so do the model's answers. A verdict is one vector's answer byte: all
output logic values (threshold vdd / 2) and the pass bit (supply current below the threshold).
A step is history-dependent when the model answers its input byte differently at other steps
of the same run: the steps where the cell's memory shows. Agreement is reported on them apart,
beside the pooled figure.

The comparison runs at the default parameters and at parameter sets off them (PARAMETER_SETS);
each set has its own section of the known list.

Exit status: 0 when every disagreement is in the known list, every reference cell agrees and
(in a full run) every class agrees on at least 99.5 % of its verdicts and on at least 99 % of
its history-dependent steps in every set; 1 otherwise; 2 when the check itself could not run.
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
import threading

from ngspice_cache import CacheError, NgspiceCache, kept_printed

ROOT = pathlib.Path(__file__).resolve().parent.parent
DEFAULT_KNOWN = ROOT / "tests" / "spice" / "known-disagreements.txt"
# The model's read-out limits at the default parameters; a set or --set that changes vdd or
# currentThreshold changes them for both sides.
LIMITS = {"vdd": 5.0, "currentThreshold": 10e-6}
# Shares of a class's verdicts that must agree in every set of a full run: all of them, and
# those of the history-dependent steps.
REQUIRED_AGREEMENT = 0.995
REQUIRED_HISTORY_AGREEMENT = 0.99


@dataclasses.dataclass(frozen=True)
class ParameterSet:
    name: str
    settings: tuple  # NAME=VALUE texts for spicecheck, model parameters and timing fields
    purpose: str


# The default and three sets off it, each at an end of the range where a researcher works: a
# low supply (floating charge and thresholds closer together), a weak bridge (a short and a
# rail short that the drivers nearly win, currents near the threshold), a hot chip (leakage
# some hundred times the default's).
PARAMETER_SETS = {s.name: s for s in [
    ParameterSet("default", (), "every parameter at its default"),
    # Every set runs at the model's own dwell and edges (its defaults); the report says which.
    ParameterSet("low-supply", ("vdd=3.0",), "a 3.0 V supply"),
    ParameterSet("weak-bridge", ("bridgeResistance=2000", "railShortResistance=2000"),
                 "shorts and rail shorts of 2 kohm"),
    ParameterSet("hot-chip", ("temperature=125",), "a chip at 125 degrees Celsius"),
]}
NGSPICE_TIMEOUT = 600  # seconds for one deck; the largest transient takes a few seconds
DEFAULT_SET = "default"


class CheckError(Exception):
    """The comparison could not be made (a tool missing or failing)."""


@dataclasses.dataclass(frozen=True)
class Limits:
    """Where both sides read a logic 1 (above vdd / 2) and a pass (current below threshold)."""
    vdd: float = LIMITS["vdd"]
    threshold: float = LIMITS["currentThreshold"]

    @staticmethod
    def of(settings):
        """The limits that NAME=VALUE settings give (later settings win)."""
        values = dict(LIMITS)
        for setting in settings:
            name, _, value = setting.partition("=")
            if name in values:
                try:
                    values[name] = float(value)
                except ValueError:
                    raise CheckError(f"{setting}: not a number")
        return Limits(values["vdd"], values["currentThreshold"])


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
    def modes(self):
        """Every cell runs the transient over the all-pairs sequence; all but the opens are
        also solved vector by vector (their DC operating points, each from scratch)."""
        return ("tran",) if self.defect_class == 4 else ("dc", "tran")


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
    mode: str
    compared: int
    agreed: int
    disagreements: list
    set_name: str = DEFAULT_SET
    history_compared: int = 0  # of the steps whose byte the model answers differently elsewhere
    history_agreed: int = 0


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


def answer_from_figures(byte, volts, current, limits=Limits()):
    outputs = sum(1 << k for k, v in enumerate(volts) if v > limits.vdd / 2)
    return Answer(byte, outputs, current < limits.threshold, current, volts)


def parse_dc_output(text, vectors, output_count, limits=Limits()):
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
                                               values[("supply", step)], limits))
        else:
            answers.append(None)
    return answers


def parse_tran_data(text, sequence, output_count, limits=Limits()):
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
            answers[k] = answer_from_figures(sequence[k], row[1:1 + output_count], row[-1],
                                             limits)
    return answers


# ----------------------------------------------------------------------------- comparison

def cause_of(quantity, model, spice, limits=Limits()):
    """A first reading of why two answers differ; the docs give the full reason."""
    if not model.converged:
        return "model ended at its step bound (oscillating feedback)"
    if quantity == "pass":
        if any(limits.threshold / 3 < a.current < limits.threshold * 3 for a in (model, spice)):
            return "supply current near the threshold"
        return "supply current differs"
    k = int(quantity[1:])
    if any(abs(a.volts[k] - limits.vdd / 2) < limits.vdd / 20 for a in (model, spice)):
        return "output near vdd/2"
    return "output level differs"


def describe(quantity, answer):
    if quantity == "pass":
        return f"{'pass' if answer.passes else 'fail'} ({answer.current:.3g} A)"
    k = int(quantity[1:])
    return f"{(answer.outputs >> k) & 1} ({answer.volts[k]:.3f} V)"


def answer_byte(a):
    return (a.outputs << 1) | (1 if a.passes else 0)


def history_bytes(model):
    """The input bytes the model answers differently at different steps of one run."""
    seen = {}
    for a in model:
        seen.setdefault(a.input, set()).add(answer_byte(a))
    return {byte for byte, answers in seen.items() if len(answers) > 1}


def compare(info, mode, model, spice, limits=Limits(), set_name=DEFAULT_SET):
    """Verdict by verdict: one verdict per step, the whole answer byte; the history-dependent
    steps (a transient's steps whose byte the model answers differently elsewhere) apart."""
    result = CellResult(info, mode, 0, 0, [], set_name)
    remembered = history_bytes(model) if mode == "tran" else set()
    for step, (m, s) in enumerate(zip(model, spice)):
        result.compared += 1
        in_history = m.input in remembered
        result.history_compared += 1 if in_history else 0
        if s is None:
            key = Key(info.circuit, info.cell, mode, step, "op")
            result.disagreements.append(Disagreement(key, m.input, "solved", "no solution",
                                                     "ngspice found no solution"))
            continue
        differing = [f"Y{k}" for k in range(info.outputs) if ((m.outputs ^ s.outputs) >> k) & 1]
        if m.passes != s.passes:
            differing.append("pass")
        if not differing:
            result.agreed += 1
            result.history_agreed += 1 if in_history else 0
        for quantity in differing:
            key = Key(info.circuit, info.cell, mode, step, quantity)
            result.disagreements.append(Disagreement(key, m.input, describe(quantity, m),
                                                     describe(quantity, s),
                                                     cause_of(quantity, m, s, limits)))
    return result


# ----------------------------------------------------------------------------- the known list

@dataclasses.dataclass
class KnownList:
    """Documented disagreements of one parameter set, each one verdict bit, and their causes:
    per (circuit, cell, mode), or per (circuit, cell) for both runs of a cell."""
    keys: set = dataclasses.field(default_factory=set)
    causes: dict = dataclasses.field(default_factory=dict)

    def written_cause(self, circuit, cell, mode):
        return self.causes.get((circuit, cell, mode), self.causes.get((circuit, cell)))

    def cause_of(self, result):
        """The written cause of a disagreeing run, or a first reading of its first bit."""
        return (self.written_cause(result.info.circuit, result.info.cell, result.mode)
                or "unexplained: " + result.disagreements[0].cause)


SET_LINE = re.compile(r"set (\S+)$")


def read_known(path):
    """The known lists by parameter set. Lines "set NAME" start a set's section (lines before
    the first belong to the default set), "cause CIRCUIT CELL [dc|tran] TEXT" give a cause,
    "CIRCUIT CELL dc|tran STEP QUANTITY" a disagreeing bit; # starts a comment."""
    lists = {DEFAULT_SET: KnownList()}
    if path is None or not path.exists():
        return lists
    known = lists[DEFAULT_SET]
    for number, line in enumerate(path.read_text().splitlines(), 1):
        fields = line.partition("#")[0].split()
        if not fields:
            continue
        try:
            if fields[0] == "set" and len(fields) == 2:
                if fields[1] not in PARAMETER_SETS:
                    raise CheckError(f"{path}:{number}: no parameter set {fields[1]!r}")
                known = lists.setdefault(fields[1], KnownList())
                continue
            if fields[0] == "cause" and len(fields) >= 4:
                key = (int(fields[1]), int(fields[2]))
                if fields[3] in ("dc", "tran") and len(fields) >= 5:
                    key, fields = key + (fields[3],), fields[1:]
                known.causes[key] = " ".join(fields[3:])
                continue
            if len(fields) == 5 and fields[2] in ("dc", "tran"):
                known.keys.add(Key(int(fields[0]), int(fields[1]), fields[2], int(fields[3]),
                                   fields[4]))
                continue
        except ValueError:
            pass
        raise CheckError(f"{path}:{number}: expected 'set NAME', 'cause CIRCUIT CELL "
                         f"[dc|tran] TEXT' or 'CIRCUIT CELL dc|tran STEP QUANTITY'")
    return lists


def write_known(path, results, lists):
    """The disagreements found as the new known list, keeping the causes written so far and
    every entry of a set, cell or run this check did not make."""
    lines = ["# Disagreements between the chip model and ngspice that are understood, one verdict",
             "# bit a line: CIRCUIT CELL dc|tran STEP QUANTITY (STEP counts from 0 in the run's",
             "# vector sequence), in one section per parameter set ('set NAME'). Each run's",
             "# cause is on its 'cause' line. Written by scripts/spice-check.py --write-known;",
             "# the causes are edited by hand.", ""]
    runs = {}  # set -> (circuit, cell, mode) -> (cause, keys)
    for name, known in lists.items():
        for k in known.keys:
            entry = runs.setdefault(name, {}).setdefault(
                (k.circuit, k.cell, k.mode), [known.written_cause(k.circuit, k.cell, k.mode), []])
            entry[1].append(k)
    for r in results:
        checked = runs.setdefault(r.set_name, {})
        checked.pop((r.info.circuit, r.info.cell, r.mode), None)
        if r.disagreements:
            known = lists.get(r.set_name, KnownList())
            checked[(r.info.circuit, r.info.cell, r.mode)] = [
                known.cause_of(r), [d.key for d in r.disagreements]]
    for name in PARAMETER_SETS:
        if not runs.get(name):
            continue
        lines += [f"set {name}", ""]
        for (circuit, cell, mode), (cause, keys) in sorted(runs[name].items()):
            lines.append(f"cause {circuit} {cell} {mode} {cause or 'unexplained'}")
            for k in sorted(keys, key=lambda k: (k.step, k.quantity)):
                lines.append(f"{k.circuit} {k.cell} {k.mode} {k.step} {k.quantity}")
            lines.append("")
    path.write_text("\n".join(lines))


# ----------------------------------------------------------------------------- deciding

def below_required(results):
    """(set, class, mode, what, agreed, compared) of every class and run that agrees on fewer
    than the required share of its verdicts ("verdicts") or of its history-dependent steps
    ("history-dependent steps")."""
    short = []
    for (name, cls, mode), row in sorted(
            tally(results, lambda r: (r.set_name, r.info.defect_class, r.mode)).items()):
        _, compared, agreed, _, history, history_agreed = row
        if compared and agreed < REQUIRED_AGREEMENT * compared:
            short.append((name, cls, mode, "verdicts", agreed, compared, REQUIRED_AGREEMENT))
        if history and history_agreed < REQUIRED_HISTORY_AGREEMENT * history:
            short.append((name, cls, mode, "history-dependent steps", history_agreed, history,
                          REQUIRED_HISTORY_AGREEMENT))
    return short


def verdict(results, lists, whole=False):
    """Exit status and the findings that decide it. `whole`: every cell was checked, so the
    shares of agreeing verdicts count too."""
    problems = []
    for r in results:
        known = lists.get(r.set_name, KnownList())
        for d in r.disagreements:
            if r.info.defect_class == 0:
                problems.append(f"{r.set_name}: reference cell disagrees: {format_key(d)}")
            elif d.key not in known.keys:
                problems.append(f"{r.set_name}: disagreement not in the known list: "
                                f"{format_key(d)}")
    if whole:
        for name, cls, mode, what, agreed, compared, required in below_required(results):
            problems.append(f"{name}: class {cls} {mode}: only {agreed} of {compared} {what} "
                            f"agree ({percent(agreed, compared)}), fewer than "
                            f"{100 * required:g} %")
    return (1 if problems else 0), problems


def stale_entries(results, lists):
    """Known disagreements of checked runs that now agree, as (set, key)."""
    checked = {(r.set_name, r.info.circuit, r.info.cell, r.mode) for r in results}
    found = {(r.set_name, d.key) for r in results for d in r.disagreements}
    stale = [(name, k) for name, known in lists.items() for k in known.keys
             if (name, k.circuit, k.cell, k.mode) in checked and (name, k) not in found]
    return sorted(stale, key=lambda e: (e[0], e[1].circuit, e[1].cell, e[1].mode, e[1].step,
                                        e[1].quantity))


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


def sampled(cells):
    """A smaller sample for the sets off the default, to keep CI short: every reference cell
    and the first short, stuck-at and sequential open of CB1 (the largest circuit with shorts)
    and of NA2. The known disagreements of these sets are checked by the full run."""
    chosen = []
    seen = set()
    for c in cells:
        group = (c.circuit, c.defect_class, c.sequential)
        wanted = c.circuit_name in ("CB1", "NA2") and c.defect_class in (2, 3, 4) and (
            c.defect_class != 4 or c.sequential)
        if c.defect_class == 0 or (wanted and group not in seen):
            chosen.append(c)
        seen.add(group)
    return chosen


# ----------------------------------------------------------------------------- running

def run(command, cwd=None, timeout=None, check=True):
    try:
        done = subprocess.run(command, cwd=cwd, capture_output=True, text=True, timeout=timeout)
    except OSError as error:
        raise CheckError(f"cannot run {command[0]}: {error.strerror}")
    except subprocess.TimeoutExpired:
        raise CheckError(f"{' '.join(map(str, command))}: no answer within {timeout} s")
    if check and done.returncode != 0:
        raise CheckError(f"{' '.join(map(str, command))} failed ({done.returncode}): "
                         f"{done.stderr.strip()[-500:]}")
    return done.stdout


@dataclasses.dataclass(frozen=True)
class Job:
    """One run of one cell: its deck in ngspice against the model's answers."""
    set_name: str
    settings: tuple  # NAME=VALUE for spicecheck: the set's, then --set's
    info: CellInfo
    mode: str


def run_ngspice(ngspice, deck):
    """What ngspice prints for a deck, and the data file a transient writes ("" for none)."""
    with tempfile.TemporaryDirectory(prefix="spice-check-") as work:
        work = pathlib.Path(work)
        (work / "cell.cir").write_text(deck)
        # ngspice -b ends with status 1 after a deck without analysis lines, as ours are; a
        # result that is missing shows as a disagreement instead.
        printed = run([ngspice, "-b", "cell.cir"], cwd=work, timeout=NGSPICE_TIMEOUT,
                      check=False)
        data = work / "tran.data"
        return printed, data.read_text() if data.exists() else ""


def ngspice_version(ngspice):
    """ngspice's version line ("** ngspice-39 : Circuit level simulation program")."""
    for line in run([ngspice, "--version"], check=False).splitlines():
        if "ngspice-" in line:
            return line.strip()
    raise CheckError(f"{ngspice} --version names no ngspice version")


class CachedNgspice:
    """ngspice behind the cache: a deck it holds is not run again. Shared by the jobs'
    threads."""

    def __init__(self, ngspice, cache):
        self.ngspice = ngspice
        self.cache = cache
        self.lock = threading.Lock()
        self.hit_decks = {}  # key -> deck, for the spot check

    def results(self, deck):
        if self.cache is not None:
            with self.lock:
                found = self.cache.get(deck)
                if found is not None:
                    self.hit_decks[self.cache.key(deck)] = deck
                    return found
        printed, data = run_ngspice(self.ngspice, deck)
        if self.cache is not None:
            with self.lock:
                self.cache.put(deck, printed, data)
        return printed, data

    def spot_check(self, count):
        """Runs the `count` smallest DC decks and the `count` smallest transients the cache
        answered in ngspice again; the problems where what it gives now differs from the
        cache."""
        problems = []
        by_size = sorted(self.hit_decks.items(), key=lambda kv: (len(kv[1]), kv[0]))
        transient = [kv for kv in by_size if "(transient)" in kv[1].split("\n", 1)[0]]
        dc = [kv for kv in by_size if kv not in transient]
        for key, deck in dc[:count] + transient[:count]:
            printed, data = run_ngspice(self.ngspice, deck)
            cached = self.cache.entries[key]
            if kept_printed(printed) != cached["printed"] or data != cached["data"]:
                title = deck.splitlines()[0] if deck else "(empty deck)"
                problems.append(f"the ngspice cache differs from ngspice on '{title}': run "
                                f"again with --update-cache")
        return problems


def check_cell(job, spicecheck, ngspice, keep):
    """`ngspice`: a CachedNgspice."""
    info, mode = job.info, job.mode
    command = [spicecheck, *job.settings]
    deck = run([*command, f"{mode}-deck", str(info.circuit), str(info.cell)])
    model = parse_model(run([*command, f"{mode}-model", str(info.circuit), str(info.cell)]))
    sequence = [a.input for a in model]
    limits = Limits.of(job.settings)
    printed, data = ngspice.results(deck)
    if mode == "dc":
        spice = parse_dc_output(printed, sequence, info.outputs, limits)
    else:
        spice = parse_tran_data(data, sequence, info.outputs, limits)
    if keep is not None:
        stem = f"{job.set_name}-c{info.circuit}-k{info.cell}-{mode}"
        (keep / f"{stem}.cir").write_text(deck)
        (keep / f"{stem}.out").write_text(printed)
        if data:
            (keep / f"{stem}.data").write_text(data)
    return compare(info, mode, model, spice, limits, job.set_name)


TIMING_LINE = re.compile(r"dwellTime (\S+) inputEdgeTime (\S+) unitCapacitance (\S+)$")


def timing_text(spicecheck, settings):
    """What the decks and the model of a set use: "each vector 100 us, 1 ns edges"."""
    line = run([spicecheck, *settings, "timing"]).strip()
    match = TIMING_LINE.match(line)
    if not match:
        raise CheckError(f"spicecheck timing: unexpected line {line!r}")
    dwell, edge, _ = (float(x) for x in match.groups())
    return f"each vector {seconds(dwell)}, edges of {seconds(edge)}, in the decks and the model"


def seconds(value):
    for unit, scale in (("s", 1), ("ms", 1e-3), ("us", 1e-6), ("ns", 1e-9), ("ps", 1e-12)):
        if value >= scale:
            return f"{value / scale:g} {unit}"
    return f"{value:g} s"


def find_spicecheck(given):
    if given:
        return given
    # The default preset's build first, then any other build folder.
    candidates = [ROOT / "build" / "default" / "chipmodel" / "spicecheck" / "spicecheck"]
    candidates += sorted(ROOT.glob("build*/chipmodel/spicecheck/spicecheck"))
    candidates += sorted(ROOT.glob("build/*/chipmodel/spicecheck/spicecheck"))
    for build in candidates:
        if build.is_file() and os.access(build, os.X_OK):
            return str(build)
    found = shutil.which("spicecheck")
    if not found:
        raise CheckError("no spicecheck program: build the target spicecheck or pass --spicecheck")
    return found


def run_jobs(jobs, spicecheck, ngspice, keep, workers, progress):
    """Every job's result in the order of the jobs; `progress` gets (done, total)."""
    results = [None] * len(jobs)
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, workers)) as pool:
        futures = {pool.submit(check_cell, job, spicecheck, ngspice, keep): index
                   for index, job in enumerate(jobs)}
        try:
            for done, future in enumerate(concurrent.futures.as_completed(futures), 1):
                results[futures[future]] = future.result()
                progress(done, len(jobs))
        except BaseException:
            for future in futures:
                future.cancel()
            raise
    return results


# ----------------------------------------------------------------------------- report

CLASS_NAMES = {0: "reference", 2: "short", 3: "stuck-at", 4: "open"}


def percent(agreed, compared):
    return f"{100.0 * agreed / compared:.2f} %" if compared else "-"


def tally(results, key):
    """Per key: cells, verdicts, agreeing, cells agreeing throughout, history-dependent steps,
    agreeing history-dependent steps."""
    table = {}
    for r in results:
        row = table.setdefault(key(r), [0, 0, 0, 0, 0, 0])
        row[0] += 1
        row[1] += r.compared
        row[2] += r.agreed
        row[3] += 1 if r.agreed == r.compared else 0
        row[4] += r.history_compared
        row[5] += r.history_agreed
    return table


def class_label(cls):
    return f"{cls} {CLASS_NAMES.get(cls, '')}"


def table_lines(header, rows, markdown):
    if markdown:
        return (["| " + " | ".join(header) + " |", "|" + "---|" * len(header)] +
                ["| " + " | ".join(row) + " |" for row in rows])
    widths = [max(len(x) for x in column) for column in zip(header, *rows)]
    return ["  ".join(x.ljust(w) for x, w in zip(row, widths)).rstrip()
            for row in [header] + rows]


def report_lines(results, markdown):
    """Per circuit, class and run (dc or tran) of one set's results, then per class and run."""
    header = ["Circuit", "Name", "Class", "Run", "Cells", "Cells agreeing", "Verdicts",
              "Agreeing", "History-dependent", "Agreeing"]

    def row(circuit, name, cls, mode, counts):
        cells, compared, agreed, whole, history, history_agreed = counts
        return [circuit, name, cls, mode, str(cells), str(whole), str(compared),
                f"{agreed} ({percent(agreed, compared)})", str(history),
                f"{history_agreed} ({percent(history_agreed, history)})"]

    rows = []
    for (circuit, cls, mode), counts in sorted(
            tally(results, lambda r: (r.info.circuit, r.info.defect_class, r.mode)).items()):
        name = next(r.info.circuit_name for r in results if r.info.circuit == circuit)
        rows.append(row(str(circuit), name, class_label(cls), mode, counts))
    for (cls, mode), counts in sorted(
            tally(results, lambda r: (r.info.defect_class, r.mode)).items()):
        rows.append(row("all", "", class_label(cls), mode, counts))
    for mode, counts in sorted(tally(results, lambda r: r.mode).items()):
        rows.append(row("all", "", "all", mode, counts))
    return table_lines(header, rows, markdown)


def summary_lines(results, markdown):
    """One row per set, class and run: the figures the check requires."""
    header = ["Set", "Class", "Run", "Cells", "Verdicts", "Agreeing",
              f"At least {100 * REQUIRED_AGREEMENT:g} %", "History-dependent", "Agreeing",
              f"At least {100 * REQUIRED_HISTORY_AGREEMENT:g} %"]
    rows = []
    order = list(PARAMETER_SETS)
    tallied = tally(results, lambda r: (order.index(r.set_name), r.info.defect_class, r.mode))
    for (index, cls, mode), counts in sorted(tallied.items()):
        cells, compared, agreed, _, history, history_agreed = counts
        rows.append([order[index], class_label(cls), mode, str(cells), str(compared),
                     f"{agreed} ({percent(agreed, compared)})",
                     "yes" if agreed >= REQUIRED_AGREEMENT * compared else "NO", str(history),
                     f"{history_agreed} ({percent(history_agreed, history)})",
                     "yes" if history_agreed >= REQUIRED_HISTORY_AGREEMENT * history else "NO"])
    return table_lines(header, rows, markdown)


def cell_lines(results, known, markdown):
    """One line (or table row) per disagreeing run: its verdict bits by step and the cause."""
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
            lines.append(f"| {info.circuit} | {info.cell} | {info.name} | {r.mode} | "
                         f"{r.compared - r.agreed} of {r.compared} | {len(r.disagreements)} | "
                         f"{cause} | {steps} |")
        else:
            lines.append(f"  circuit {info.circuit} cell {info.cell} {info.name} ({r.mode}): "
                         f"{r.compared - r.agreed} of {r.compared} verdicts -- {cause}")
    return lines


def print_report(results, lists, args, chosen_sets, timings):
    scope = "representative subset" if args.subset else "all chosen cells"
    for pset in chosen_sets:
        mine = [r for r in results if r.set_name == pset.name]
        settings = " ".join(pset.settings + tuple(args.set)) or "no settings"
        print(f"{'### ' if args.markdown else ''}Parameter set {pset.name} ({settings}): "
              f"{pset.purpose}; {timings[pset.name]}")
        print(f"\nChip model against ngspice: {len({(r.info.circuit, r.info.cell) for r in mine})}"
              f" cells, {len(mine)} runs ({scope})\n")
        for line in report_lines(mine, args.markdown):
            print(line)
        known = lists.get(pset.name, KnownList())
        print(f"\nDisagreeing verdict bits: {sum(len(r.disagreements) for r in mine)}, by run:\n")
        for line in cell_lines(mine, known, args.markdown):
            print(line)
        if args.verbose:
            for r in mine:
                for d in r.disagreements:
                    print(("- " if args.markdown else "  ") + format_key(d))
        print()
    if len(chosen_sets) > 1:
        print(f"{'### ' if args.markdown else ''}Every set\n")
        for line in summary_lines(results, args.markdown):
            print(line)


# ----------------------------------------------------------------------------- main

def main(argv=None):
    parser = argparse.ArgumentParser(
        description="Compare the chip model with ngspice, at the default parameters and at "
                    "the sets off them: " + ", ".join(
                        f"{s.name} ({' '.join(s.settings) or 'defaults'})"
                        for s in PARAMETER_SETS.values()) + ".")
    parser.add_argument("--spicecheck", help="the spicecheck program (default: a build's)")
    parser.add_argument("--ngspice", default="ngspice", help="the ngspice program")
    parser.add_argument("--subset", action="store_true",
                        help="a representative subset instead of every cell")
    parser.add_argument("--parameter-set", action="append", choices=list(PARAMETER_SETS),
                        dest="sets", help="only this parameter set (may be repeated; "
                                          "default: every set)")
    parser.add_argument("--circuit", type=int, action="append",
                        help="only this circuit (may be repeated)")
    parser.add_argument("--cell", type=int, action="append",
                        help="only this cell number (with --circuit)")
    parser.add_argument("--run", choices=["dc", "tran"], action="append", dest="runs",
                        help="only this run of each cell (may be repeated; default: both)")
    parser.add_argument("--known", type=pathlib.Path, default=DEFAULT_KNOWN,
                        help="list of known disagreements")
    parser.add_argument("--jobs", type=int, default=min(4, os.cpu_count() or 1))
    parser.add_argument("--markdown", action="store_true", help="report as Markdown tables")
    parser.add_argument("--keep", type=pathlib.Path, help="keep decks and outputs in this folder")
    parser.add_argument("--write-known", type=pathlib.Path,
                        help="write the disagreements found as a known list to this file")
    parser.add_argument("--verbose", action="store_true", help="list every disagreement")
    parser.add_argument("--quiet", action="store_true", help="no progress on standard error")
    parser.add_argument("--cache", type=pathlib.Path,
                        help="take ngspice's results for decks it has run before from this "
                             "file (tests/spice/ngspice-results.jsonl.xz); the others are run")
    parser.add_argument("--update-cache", action="store_true",
                        help="with --cache: write the file anew with this run's results "
                             "(a run of every cell and set drops the entries it did not use)")
    parser.add_argument("--verify-cache", type=int, default=0, metavar="N",
                        help="with --cache: run the N smallest DC decks and transients the "
                             "cache answered in ngspice again, and fail where it differs")
    parser.add_argument("--set", action="append", default=[], metavar="NAME=VALUE",
                        help="a model parameter or transient timing field for both sides, "
                             "after the set's own (the known list holds without it)")
    args = parser.parse_args(argv)
    chosen_sets = [PARAMETER_SETS[name] for name in (args.sets or PARAMETER_SETS)]
    chosen_sets = list(dict.fromkeys(chosen_sets))
    try:
        ngspice = shutil.which(args.ngspice)
        if not ngspice:
            raise CheckError(f"{args.ngspice} not found: install the Debian package ngspice")
        spicecheck = find_spicecheck(args.spicecheck)
        lists = read_known(args.known)
        for setting in args.set:
            if "=" not in setting:
                raise CheckError(f"--set {setting}: expected NAME=VALUE")
        jobs = []
        timings = {}
        for pset in chosen_sets:
            settings = pset.settings + tuple(args.set)
            Limits.of(settings)
            timings[pset.name] = timing_text(spicecheck, settings)
            cells = parse_cells(run([spicecheck, *settings, "cells"]))
            known = lists.get(pset.name, KnownList())
            if args.subset:
                cells = representative(cells, known) if pset.name == DEFAULT_SET else sampled(cells)
            cells = [c for c in cells if (not args.circuit or c.circuit in args.circuit) and
                     (not args.cell or c.cell in args.cell)]
            jobs += [Job(pset.name, settings, c, mode) for c in cells for mode in c.modes
                     if not args.runs or mode in args.runs]
        if not jobs:
            raise CheckError("no cell chosen")
        if args.keep is not None:
            args.keep.mkdir(parents=True, exist_ok=True)
        step = max(1, len(jobs) // 20)

        def progress(done, total):
            if not args.quiet and (done % step == 0 or done == total):
                print(f"spice-check: {done} of {total} runs compared", file=sys.stderr,
                      flush=True)

        cache = NgspiceCache(args.cache, ngspice_version(ngspice)) if args.cache else None
        runner = CachedNgspice(ngspice, cache)
        results = run_jobs(jobs, spicecheck, runner, args.keep, args.jobs, progress)
        cache_problems = runner.spot_check(args.verify_cache) if cache else []
        if cache is not None:
            if not args.quiet:
                print(f"spice-check: the ngspice cache answered {cache.hits} of "
                      f"{cache.hits + cache.misses} decks", file=sys.stderr)
            if args.update_cache:
                restricted = bool(args.sets or args.circuit or args.cell or args.runs or
                                  args.set)
                cache.write(keep_unused=restricted)
            elif cache.misses and not args.quiet:
                print(f"spice-check: note: {cache.misses} decks were not in {args.cache}; "
                      f"add them with --update-cache", file=sys.stderr)
    except CacheError as error:
        print(f"spice-check: {error}", file=sys.stderr)
        return 2
    except CheckError as error:
        print(f"spice-check: {error}", file=sys.stderr)
        return 2
    except KeyboardInterrupt:
        print("spice-check: interrupted", file=sys.stderr)
        return 130
    print_report(results, lists, args, chosen_sets, timings)
    if args.write_known is not None:
        write_known(args.write_known, results, lists)
    whole = not (args.subset or args.circuit or args.cell or args.runs)
    status, problems = verdict(results, lists, whole)
    if cache_problems:
        status, problems = 1, problems + cache_problems
    for problem in problems:
        print(f"spice-check: {problem}", file=sys.stderr)
    for name, key in stale_entries(results, lists):
        print(f"spice-check: note: {name}: a known disagreement now agrees, rewrite the list "
              f"with --write-known: {key.circuit} {key.cell} {key.mode} {key.step} "
              f"{key.quantity}", file=sys.stderr)
    return status


if __name__ == "__main__":
    sys.exit(main())
