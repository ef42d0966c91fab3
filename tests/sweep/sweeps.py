"""Campaigns of the real kerbitsweep on virtual boards, and the single kerbittest runs they
are compared with.

Every cell the campaigns reach answers from a script (the runs area's `chip_script`), so the
results do not depend on the chip model or on a board's history: a campaign whose jobs land
on any board in any order must write the same files as one kerbittest run per job.

Pieces:

``CIRCUITS``, ``SCRIPT``
    The small circuits the tests sweep and the script every one of their cells answers from.
``vectors_text(count)``
    A TST file of `count` vectors, 5 input columns wide (every circuit takes its last ones).
``Campaign(boards=..., faults=...)``
    A folder for a campaign and the virtual boards it runs on: ``run(args)`` runs kerbitsweep
    to its end, ``start(args)`` returns the running kerbitsim; ``results(chip)`` a chip's
    result files (pool mode: ``results()``), ``journal()`` the (chip, job) pairs it records as
    done (pool mode: the jobs).
``single_results(jobs, vectors)``
    What one kerbittest run per job, each in a fresh kerbitsim, writes.
``workers_running(marker)``
    The kerbitsweep processes (the sweep and its board workers) of a campaign folder.
"""

import os
import sys
import time
from typing import Dict, List, Optional, Sequence

import boards
import harness

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "runs"))
import runs  # noqa: E402  (the chip layout and scripts of the runs area)

KERBITSWEEP = harness.binary("KERBITSWEEP")
KERBITTEST = runs.KERBITTEST
KERBITSIM = runs.KERBITSIM

CIRCUITS = (11, 14)


def _script() -> str:
    # Each defective cell differs from the reference in a few answers: outputs for some
    # inputs, the current monitor's pass bit for others.
    text = ""
    for circuit in CIRCUITS:
        inputs = 1 << runs.INPUT_COUNTS[circuit]
        differences = {}
        for cell in range(1, runs.CELL_COUNTS[circuit]):
            v = cell % inputs
            ref = runs.reference_answer(circuit, v)
            differences[cell] = {v: ref ^ (0x02 if cell % 2 else 0x01)}
        text += runs.chip_script(circuit, differences).text()
    return text


SCRIPT = _script()


def vectors_text(count: int) -> str:
    return harness.tst_text([format(k % 32, "05b") for k in range(count)])


def job_names(circuits=CIRCUITS, methods=("voltage", "current"), selection="all") -> List[str]:
    return [f"c{c:02d}-{m}-{selection}" for c in circuits for m in methods]


class Campaign:
    def __init__(self, *, boards_count: Optional[int] = 4, faults: Sequence[boards.Fault] = (),
                 busy: Sequence[int] = (), script: Optional[str] = SCRIPT,
                 nodes: Optional[Sequence[int]] = None, sim_options: Sequence[str] = ()) -> None:
        self.scratch = harness.Folder(prefix="sweep-")
        self.output = self.scratch.path("campaign")
        self.sim = boards.Boards(KERBITSIM, boards=None if nodes is not None else boards_count,
                                 nodes=nodes, script=script, faults=faults, busy=busy)
        self.sim.options.extend(sim_options)

    def arguments(self, args: Sequence[str]) -> List[str]:
        return [*args, "--output", self.output]

    def run(self, args: Sequence[str], timeout: float = 60, **options) -> harness.Result:
        return self.sim.run(KERBITSWEEP, self.arguments(args), timeout=timeout, **options)

    def start(self, args: Sequence[str], **options):
        return self.sim.start(KERBITSWEEP, self.arguments(args), **options)

    def path(self, name: str) -> str:
        return os.path.join(self.output, name)

    def results(self, chip: str = "") -> Dict[str, bytes]:
        found = {}
        folder = self.path(chip) if chip else self.output
        if not os.path.isdir(folder):
            return found
        for name in sorted(os.listdir(folder)):
            if name.endswith(".tst") and name.startswith("c"):
                with open(os.path.join(folder, name), "rb") as file:
                    found[name[:-4]] = file.read()
        return found

    def journal(self) -> list:
        """Per chip: (chip, job) pairs; pool mode: (job, board) pairs."""
        try:
            with open(self.path("journal")) as file:
                lines = [line.split() for line in file if line.endswith("\n")]
        except FileNotFoundError:
            return []
        pool = self.is_pool()
        return [(words[1], words[3]) if pool else (words[1], words[2]) for words in lines]

    def is_pool(self) -> bool:
        try:
            with open(self.path("campaign")) as file:
                return "mode pool\n" in file.read()
        except FileNotFoundError:
            return False

    def chips(self) -> List[List[str]]:
        with open(self.path("chips")) as file:
            lines = file.read().splitlines()
        assert lines[0] == "# kerbitsweep chips 1", lines
        return [line.split(" ") for line in lines[1:]]

    def wait_for_journal(self, count: int, process, timeout: float = 30) -> None:
        deadline = time.monotonic() + timeout
        while len(self.journal()) < count:
            if process.poll() is not None:
                raise AssertionError(f"the sweep ended with {process.returncode} before "
                                     f"{count} jobs were done")
            if time.monotonic() > deadline:
                raise AssertionError(f"fewer than {count} jobs done within {timeout} s")
            time.sleep(0.01)


def single_results(jobs: Sequence[str], vectors: str, *, device: Optional[str] = None,
                   boards_count: int = 1, script: Optional[str] = SCRIPT,
                   sim_options: Sequence[str] = ()) -> Dict[str, bytes]:
    """One kerbittest run per job, each on a fresh kerbitsim: `device` names the board
    (-device Kerbit3) among `boards_count`, with the given kerbitsim options."""
    folder = harness.Folder(prefix="sweep-single-")
    folder.write("vectors.tst", vectors)
    results = {}
    for job in jobs:
        circuit, method, selection = job.split("-")
        args = ["-circuit", str(int(circuit[1:])),
                "-all_defects" if selection == "all" else "-saf_defects"]
        if method == "current":
            args.append("-bicm")
        if device:
            args += ["-device", device]
        args += ["-tst", folder.path(job + ".tst"), folder.path("vectors.tst")]
        sim = boards.Boards(KERBITSIM, boards=boards_count, script=script)
        sim.options.extend(sim_options)
        result = sim.run(KERBITTEST, args)
        if result.status != 0:
            raise AssertionError(f"kerbittest {args} ended with {result.status}: "
                                 f"{result.stdout!r}")
        results[job] = folder.read(job + ".tst")
    return results


def workers_running(marker: str) -> List[int]:
    """kerbitsweep processes whose command line holds `marker` (a test's own folder name)."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as file:
                words = file.read().split(b"\0")
        except OSError:
            continue
        if words and words[0].endswith(b"kerbitsweep") and any(marker.encode() in w for w in words):
            found.append(int(entry))
    return found


def children_of(pid: int) -> List[int]:
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as file:
            return [int(word) for word in file.read().split()]
    except OSError:
        return []


def sweep_pid(sim_process, timeout: float = 10) -> int:
    """The kerbitsweep that a kerbitsim started."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        for child in children_of(sim_process.pid):
            try:
                with open(f"/proc/{child}/cmdline", "rb") as file:
                    if file.read().split(b"\0")[0].endswith(b"kerbitsweep"):
                        return child
            except OSError:
                pass
        time.sleep(0.01)
    raise AssertionError("kerbitsweep did not start")
