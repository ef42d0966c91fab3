"""Campaign wall times on 1 and 8 virtual boards, against the floor.

The floor of a campaign on N boards is its exchanges' pauses spread over the boards,
chunks / N x 10 ms, plus the fixed cost of its jobs (starting kerbittest, reading the file,
the durable write-back, the sweep's own work) spread the same way: jobs / N x the fixed cost
per job. The fixed cost per job is measured on one board, as the same campaign with an empty
vector file (no exchange at all) divided by its job count. Each figure is the median of the
rounds run.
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
TOOL = os.environ["KERBITTEST"]
VECTORS = 64
CHUNK_SECONDS = 0.010


def tst(count):
    return f".VECTORS {count}\n\n.PATTERNS\n\n" + "".join(
        format(k % 32, "05b") + "\n" for k in range(count))


def campaign(folder, boards, vectors_file):
    output = os.path.join(folder, f"campaign-{boards}-{time.monotonic_ns()}")
    started = time.monotonic()
    done = subprocess.run([SIM, f"--boards={boards}", "--", SWEEP, "--vectors", vectors_file,
                           "--output", output, "--quiet", "--no-reports", "--kerbittest", TOOL],
                          capture_output=True, text=True)
    wall = time.monotonic() - started
    if done.returncode != 0:
        sys.exit(f"campaign on {boards} boards failed ({done.returncode}): {done.stderr}")
    jobs = len([n for n in os.listdir(output) if n.endswith(".tst") and n.startswith("c")])
    shutil.rmtree(output)
    return wall, jobs


def cells_of_all_circuits():
    listing = subprocess.run([TOOL, "-list"], capture_output=True, text=True).stdout
    circuits = [int(line.split()[0]) for line in listing.splitlines()
                if line[:2].strip().isdigit()]
    cells = 0
    for circuit in circuits:
        defects = subprocess.run([TOOL, "-list", "-circuit", str(circuit)],
                                 capture_output=True, text=True).stdout
        cells += 1 + sum(1 for line in defects.splitlines() if "\t" in line and
                         line.split("\t")[0].strip().isdigit())
    return circuits, cells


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
        circuits, cells = cells_of_all_circuits()
        chunks = 2 * cells * ((VECTORS + 31) // 32)  # both methods
        fixed, one, eight = [], [], []
        for _ in range(rounds):
            wall, jobs = campaign(folder, 1, empty)
            fixed.append(wall / jobs)
            one.append(campaign(folder, 1, vectors)[0])
            eight.append(campaign(folder, 8, vectors)[0])
        fixed_cost = statistics.median(fixed)
        wall1, wall8 = statistics.median(one), statistics.median(eight)
        print(f"campaign: {len(circuits)} circuits x 2 methods = {jobs} jobs, {VECTORS} vectors, "
              f"{cells} cells per method, {chunks} chunks; median of {rounds} rounds")
        print(f"fixed cost per job (1 board, no vectors): {fixed_cost * 1000:.1f} ms")
        for boards, wall in ((1, wall1), (8, wall8)):
            floor = (chunks * CHUNK_SECONDS + jobs * fixed_cost) / boards
            print(f"{boards} board(s): wall {wall:.3f} s, floor {floor:.3f} s, "
                  f"ratio {wall / floor:.3f}")
        print(f"speed-up on 8 boards: {wall1 / wall8:.2f} x (target 6.5 x)")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
