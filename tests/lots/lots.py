"""Lots of virtual chips for the lot tests: task folders in the campaign layout, and what the
tests recompute from their files.

``make_task(folder, first_chip, boards, ...)``
    Runs one task's chips the way a per-chip campaign does (every board runs the whole plan,
    in plan order) with the real kerbittest on one kerbitsim, and writes the task folder as
    kerbitsweep does: campaign, plan, chips (with each board's KERBITSIM_BOARD_<N> pairs),
    journal, vectors/, NAME/JOB.tst. It needs no kerbitsweep, so the merge is tested on its
    own. ``trace`` makes kerbitsim write the task's analog trace there.
``detections(path)``
    Per fault-table column of a result file, whether some vector detects it.
``wilson(k, n)``
    The 95 % Wilson score interval, written out here from its formula.
``trace_largest(paths)``
    Per (node, circuit, cell) the largest supply current of analog trace files.
"""

import csv
import math
import os
import shlex
import subprocess
from typing import Dict, Iterable, List, Sequence, Tuple

import harness

KERBITSIM = harness.binary("KERBITSIM")
KERBITTEST = harness.binary("KERBITTEST")

INPUT_COUNTS = {0: 4, 1: 4, 2: 4, 3: 4, 4: 4, 5: 4, 6: 4, 7: 3, 8: 3, 9: 2, 10: 2, 11: 2,
                12: 2, 13: 2, 14: 1, 15: 4, 16: 5, 17: 5}


def exhaustive_text(inputs: int) -> str:
    vectors = [format(v, f"0{inputs}b") for v in range(1 << inputs)]
    return ".VECTORS %d\n\n.PATTERNS\n\n%s\n" % (len(vectors), "\n".join(vectors))


def plan(circuits: Sequence[int], methods=("voltage", "current")) -> List[str]:
    return [f"c{c:02d}-{m}-all" for c in circuits for m in methods]


def board_pairs(node: int, first_chip: int, variation: str, seed: int,
                params: Sequence[str]) -> str:
    pairs = f"model=netlist variation={variation} seed={seed} chip={first_chip + node}"
    for p in params:
        name, value = p.split("=", 1)
        pairs += f" param.{name}={value}"
    return pairs


def make_task(folder: str, first_chip: int, boards: int, *, circuits: Sequence[int],
              variation: str = "0.1", seed: int = 7, params: Sequence[str] = (),
              trace: str = "", methods=("voltage", "current")) -> None:
    os.makedirs(os.path.join(folder, "vectors"))
    jobs = plan(circuits, methods)
    for c in circuits:
        with open(os.path.join(folder, "vectors", f"c{c:02d}-exhaustive.tst"), "w") as f:
            f.write(exhaustive_text(INPUT_COUNTS[c]))
    lines = []
    for node in range(boards):
        os.makedirs(os.path.join(folder, f"kerbit{node}"))
        commands = []
        for job in jobs:
            c = int(job[1:3])
            bicm = ["-bicm"] if "-current-" in job else []
            commands.append(" ".join(shlex.quote(a) for a in [
                KERBITTEST, "-device", f"Kerbit{node}", "-circuit", str(c), "-all_defects",
                *bicm, "-tst", os.path.join(folder, f"kerbit{node}", job + ".tst"),
                os.path.join(folder, "vectors", f"c{c:02d}-exhaustive.tst")]) + " >/dev/null")
        lines.append("( " + " && ".join(commands) + " ) &\npids=\"$pids $!\"")
    script = "pids=\n" + "\n".join(lines) + "\nfail=0\nfor p in $pids; do wait $p || fail=1; done\n" \
                                            "exit $fail\n"
    sim = [KERBITSIM, "--shared", "--boards", str(boards), "--variation", variation,
           "--seed", str(seed), "--first-chip", str(first_chip)]
    for p in params:
        sim += ["--param", p]
    if trace:
        sim += ["--trace-analog", trace]
    done = subprocess.run([*sim, "--", "sh", "-c", script], capture_output=True, timeout=300)
    if done.returncode != 0:
        raise RuntimeError(f"the task's runs failed ({done.returncode}): {done.stderr!r}")
    with open(os.path.join(folder, "campaign"), "w") as f:
        f.write("kerbitsweep campaign 1\ncircuits %s\nmethods %s\nselection all\n"
                "vectors exhaustive\nmode per-chip\n"
                % (",".join(map(str, circuits)), ",".join(methods)))
    with open(os.path.join(folder, "plan"), "w") as f:
        f.write("".join(j + "\n" for j in jobs))
    with open(os.path.join(folder, "chips"), "w") as f:
        f.write("# kerbitsweep chips 1\n")
        for node in range(boards):
            f.write(f"kerbit{node} /dev/kerbit{node} "
                    f"{board_pairs(node, first_chip, variation, seed, params)}\n")
    with open(os.path.join(folder, "journal"), "w") as f:
        for node in range(boards):
            for job in jobs:
                f.write(f"done kerbit{node} {job} 0.1\n")


def detections(path: str) -> List[bool]:
    with open(path) as f:
        lines = f.read().split("\n")
    start = lines.index(".TABLE") + 2
    rows = []
    for line in lines[start:]:
        if not line:
            break
        rows.append(line)
    return [any(row[d] != "X" for row in rows) for d in range(len(rows[0]))]


def wilson(k: int, n: int, z: float = 1.959963984540054) -> Tuple[float, float]:
    p = k / n
    denominator = 1 + z * z / n
    centre = (p + z * z / (2 * n)) / denominator
    half = z / denominator * math.sqrt(p * (1 - p) / n + z * z / (4 * n * n))
    return max(0.0, centre - half), min(1.0, centre + half)


def trace_largest(paths: Iterable[str]) -> Dict[Tuple[int, int, int], float]:
    largest: Dict[Tuple[int, int, int], float] = {}
    for path in paths:
        with open(path) as f:
            for line in f:
                w = line.split()
                key = (int(w[1]), int(w[9]), int(w[11]))
                largest[key] = max(largest.get(key, -math.inf), float(w[17]))
    return largest


def csv_rows(path: str) -> List[Dict[str, str]]:
    with open(path, newline="") as f:
        return list(csv.DictReader(f))
