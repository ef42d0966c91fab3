"""Campaign wall times on virtual boards, side by side in one run.

- A lot: every board a chip of its own (per-chip mode, --variation 0.1 --seed 3), 8 chips on
  8 boards against one chip on 1 board. Each chip runs the whole plan, so the ideal is the
  same wall time; the figure is lot / one chip (target at most 1.05).
- A pool (--pool, boards alike) on 1, 8 and 16 boards against the floor, with 64 vectors per
  circuit and with the exhaustive campaign. The floor on N boards is the campaign's exchange
  pauses spread over the boards, chunks / N x 10 ms, plus the fixed cost of its jobs spread the
  same way, jobs / N x the fixed cost per job; the fixed cost per job is measured on one board,
  as the same campaign with an empty vector file (no exchange at all) divided by its job count.
  Targets on 8 boards: within 1.10 of the floor with 64 vectors, 1.25 exhaustive. The longest
  job alone (its chunks x 10 ms) is printed too: no schedule ends before it.
- The same 64-vector pool with kerbitsim's functional model on 1 and 8 boards: the boards'
  answers then cost almost nothing to compute, which tells the sweep's own scaling apart from
  that of the one kerbitsim process that simulates every board's chip.

Each figure is the median of the rounds run.
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

SWEEP = os.environ["KERBITSWEEP"]
SIM = os.environ["KERBITSIM"]
VECTORS = 64
CHUNK_SECONDS = 0.010
LOT = ["--variation=0.1", "--seed=3"]


def tst(count):
    return f".VECTORS {count}\n\n.PATTERNS\n\n" + "".join(
        format(k % 32, "05b") + "\n" for k in range(count))


def campaign(folder, boards, args, sim_options=()):
    """Wall time, and the jobs' chunks as the journal and plan tell (for the floor)."""
    output = os.path.join(folder, f"campaign-{boards}-{time.monotonic_ns()}")
    started = time.monotonic()
    done = subprocess.run([SIM, f"--boards={boards}", *sim_options, "--", SWEEP, *args,
                           "--output", output, "--quiet", "--no-reports"],
                          capture_output=True, text=True)
    wall = time.monotonic() - started
    if done.returncode != 0:
        sys.exit(f"campaign on {boards} boards failed ({done.returncode}): {done.stderr}")
    with open(os.path.join(output, "plan")) as file:
        jobs = len(file.read().splitlines())
    shutil.rmtree(output)
    return wall, jobs


def cells_per_method():
    """Cells of every circuit (the reference and all defects), from the sweep's own plan."""
    tests = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests")
    sys.path[:0] = [tests, os.path.join(tests, "runs")]
    import runs  # the chip layout of the tests
    return [runs.CELL_COUNTS[c] for c in sorted(runs.CELL_COUNTS)], runs.INPUT_COUNTS


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    folder = tempfile.mkdtemp(prefix="sweep-bench-")
    try:
        vectors = os.path.join(folder, "v.tst")
        empty = os.path.join(folder, "empty.tst")
        with open(vectors, "w") as file:
            file.write(tst(VECTORS))
        with open(empty, "w") as file:
            file.write(tst(0))
        cells, inputs = cells_per_method()
        sets = {
            "64 vectors": (["--vectors", vectors], [c * ((VECTORS + 31) // 32) for c in cells]),
            "exhaustive": (["--exhaustive"],
                           [c * (((1 << inputs[i]) + 31) // 32) for i, c in enumerate(cells)]),
        }
        figures = {}

        def measure(key, boards, args, sim_options=()):
            figures.setdefault(key, []).append(campaign(folder, boards, args, sim_options)[0])

        fixed = []
        for _ in range(rounds):
            wall, jobs = campaign(folder, 1, ["--pool", "--vectors", empty])
            fixed.append(wall / jobs)
            measure("lot 1", 1, ["--vectors", vectors], LOT)
            measure("lot 8", 8, ["--vectors", vectors], LOT)
            for name, (args, _) in sets.items():
                for boards in (1, 8, 16):
                    measure((name, boards), boards, ["--pool", *args])
            for boards in (1, 8):
                measure(("functional", boards), boards, ["--pool", "--vectors", vectors],
                        ["--model=functional"])
        fixed_cost = statistics.median(fixed)
        print(f"median of {rounds} rounds; 18 circuits x 2 methods = {jobs} jobs; "
              f"fixed cost per job (1 board, no vectors): {fixed_cost * 1000:.1f} ms")
        one, lot = statistics.median(figures["lot 1"]), statistics.median(figures["lot 8"])
        print(f"lot, {VECTORS} vectors, per chip: 1 chip on 1 board {one:.3f} s, 8 chips on 8 "
              f"boards {lot:.3f} s, ratio {lot / one:.3f} (target <= 1.05)")
        for name, (args, chunks_per_circuit) in sets.items():
            chunks = 2 * sum(chunks_per_circuit)
            longest = max(chunks_per_circuit) * CHUNK_SECONDS
            target = {"64 vectors": 1.10, "exhaustive": 1.25}[name]
            for boards in (1, 8, 16):
                wall = statistics.median(figures[(name, boards)])
                floor = (chunks * CHUNK_SECONDS + jobs * fixed_cost) / boards
                goal = f" (target <= {target:.2f})" if boards == 8 else ""
                print(f"pool, {name}, {chunks} chunks, {boards:2d} board(s): wall {wall:.3f} s, "
                      f"floor {floor:.3f} s, ratio {wall / floor:.3f}{goal}; longest job "
                      f"{longest:.2f} s")
            speedup = statistics.median(figures[(name, 1)]) / statistics.median(
                figures[(name, 8)])
            print(f"pool, {name}: speed-up on 8 boards {speedup:.2f} x")
        chunks = 2 * sum(sets["64 vectors"][1])
        for boards in (1, 8):
            wall = statistics.median(figures[("functional", boards)])
            floor = (chunks * CHUNK_SECONDS + jobs * fixed_cost) / boards
            print(f"pool, 64 vectors, functional model, {boards} board(s): wall {wall:.3f} s, "
                  f"floor {floor:.3f} s, ratio {wall / floor:.3f}")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
