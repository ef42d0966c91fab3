#!/usr/bin/python3
"""Boards from Python threads: one board's defect-testing run alone, then four boards, one per
thread, side by side in the same process, under one kerbitsim with four boards.

    bench/python/parallel-boards.py [--build DIR] [--circuit N] [--vectors N] [--rounds R]

Each round times one board alone, then the four threads; the figures are the medians over the
rounds and their ratio (four threads over one board: 1.0 means the four ran wholly side by
side, 4.0 one after another). The floor is the run's pauses: 10 ms per chunk of 32 vectors and
cell. Needs Debian's interpreter (numpy) and a build with the package and kerbitsim.
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(HERE))

# What runs under kerbitsim: the rounds, timed inside the process, as JSON on standard output.
INNER = """
import json, sys, threading, time
import numpy
import kerbit

circuit, vectors, rounds = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
bits = numpy.random.default_rng(1).integers(0, 2, (vectors, kerbit.circuit(circuit).input_count),
                                            dtype=numpy.uint8)
boards = [kerbit.open() for _ in range(4)]

def run(board):
    board.test_defects(circuit, bits)

def timed(chosen):
    threads = [threading.Thread(target=run, args=(board,)) for board in chosen]
    start = time.perf_counter()
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    return time.perf_counter() - start

run(boards[0])  # every cell met once, as in the runs that follow
figures = [[timed(boards[:1]), timed(boards)] for _ in range(rounds)]
print(json.dumps(figures))
"""


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(TOP, "build", "default"))
    parser.add_argument("--circuit", type=int, default=16)
    parser.add_argument("--vectors", type=int, default=128)
    parser.add_argument("--rounds", type=int, default=3)
    options = parser.parse_args()

    build = os.path.abspath(options.build)
    environment = dict(os.environ, PYTHONPATH=os.path.join(build, "python"),
                       PYTHONDONTWRITEBYTECODE="1")
    with tempfile.TemporaryDirectory() as folder:
        script = os.path.join(folder, "inner.py")
        with open(script, "w") as file:
            file.write(INNER)
        completed = subprocess.run(
            [os.path.join(build, "sim", "kerbitsim"), "--boards=4", "--", sys.executable, script,
             str(options.circuit), str(options.vectors), str(options.rounds)],
            env=environment, capture_output=True, text=True, check=False)
    if completed.returncode != 0:
        raise SystemExit(f"parallel-boards.py: the run failed ({completed.returncode}):\n"
                         f"{completed.stderr}")
    figures = json.loads(completed.stdout)

    sys.path.insert(0, os.path.join(build, "python"))
    import kerbit
    chosen = kerbit.circuit(options.circuit)
    cells = 1 + len(chosen.selected_cells(kerbit.ALL_DEFECTS))
    floor = cells * -(-options.vectors // 32) * 0.010
    one = statistics.median(f[0] for f in figures)
    four = statistics.median(f[1] for f in figures)
    print(f"circuit {options.circuit} ({chosen.name}), {cells} cells, {options.vectors} vectors, "
          f"all defects, {options.rounds} rounds; floor {floor:.2f} s per board (the pauses)")
    print(f"{'':24} {'median s':>9} {'rounds':>24}")
    print(f"{'one board':24} {one:9.2f} {' '.join(f'{f[0]:.2f}' for f in figures):>24}")
    print(f"{'four boards, 4 threads':24} {four:9.2f} {' '.join(f'{f[1]:.2f}' for f in figures):>24}")
    print(f"four threads / one board: {four / one:.2f} (1.00: side by side; 4.00: one at a time)")


if __name__ == "__main__":
    main()
