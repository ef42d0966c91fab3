#!/usr/bin/env python3
"""How long the virtual board takes to answer one exchange in a real defect-testing run.

Runs `kerbittest -circuit N -all_defects -bicm` on a virtual board (`kerbitsim --trace`) over a
TST file of VECTORS vectors (the example file's rows in shuffled orders), ROUNDS times under one
kerbitsim, so that the first round meets every cell fresh and the later rounds a chip whose cells
have their history. An exchange is one input packet and its answer; its time runs from the
trace line of the packet (stamped when the board took it) to that of the answer. Prints the
median, p99 and maximum per exchange: all, first exchange of each cell, later exchanges, and
the same split for the sequential cells and the others; then, as the floor, the same run on a
board with `--model functional`, whose cells solve nothing (what is left is the board's own
work and the machine's scheduling).

    bench/chipmodel/exchange-bench.py [--build build/default] [--vectors 256] [--rounds 3]
"""

import argparse
import pathlib
import random
import statistics
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent.parent
EXAMPLES = {17: "c17.tst", 16: "c17.tst", 15: "cb1.tst", 12: "na2.tst", 11: "na2.tst"}


def tst_file(example, vectors, seed):
    """The example's header and rows, its rows repeated in shuffled orders up to `vectors`."""
    lines = example.read_text().splitlines()
    start = lines.index(".PATTERNS") + 1
    rows = [line for line in lines[start:] if line and not line.startswith(".")]
    rows = rows[:next((i for i, l in enumerate(rows) if not l[0] in "01"), len(rows))]
    shuffler = random.Random(seed)
    chosen = list(rows)
    while len(chosen) < vectors:
        order = list(rows)
        shuffler.shuffle(order)
        chosen += order
    return f".VECTORS {vectors}\n\n.PATTERNS\n\n" + "\n".join(chosen[:vectors]) + "\n"


def exchanges(trace_text):
    """(cell address, vectors, microseconds) of every answered input packet, in trace order.
    A cell's address is its block and the row and column packets before the inputs."""
    state = {}  # node -> [block, rows, columns, pending (time, key, vectors) or None]
    found = []
    for line in trace_text.splitlines():
        fields = line.split()
        if len(fields) < 5 or fields[2] not in "<>":
            continue
        time, node, direction, data = int(fields[0]), int(fields[1]), fields[2], fields[4]
        s = state.setdefault(node, [0, "", "", None])
        if direction == ">":
            kind = data[:2]
            if kind in ("30", "40"):
                s[0] = 0 if kind == "30" else 0x80
            elif kind == "00":
                s[1], s[2] = data[2:], ""
            elif kind == "10":
                s[2] = data[2:]
            elif kind == "20" and len(fields) == 5:
                s[3] = (time, (s[0], s[1], s[2]), len(data) // 2 - 1)
        elif s[3] is not None:
            taken, key, vectors = s[3]
            found.append((key, vectors, time - taken))
            s[3] = None
    return found


def figures(values):
    if not values:
        return "-"
    ordered = sorted(values)
    p99 = ordered[min(len(ordered) - 1, int(0.99 * len(ordered)))]
    return (f"{len(ordered):6d}  {statistics.median(ordered):8.0f}  {p99:8.0f}  "
            f"{ordered[-1]:8.0f}")


def sequential_cells(spicecheck, circuit):
    """Cell numbers of the circuit that the model solves vector by vector."""
    listed = subprocess.run([spicecheck, "cells"], capture_output=True, text=True, check=True)
    return {int(f[2]) for f in (l.split() for l in listed.stdout.splitlines())
            if int(f[1]) == circuit and f[7] == "sequential"}


def traced_run(kerbitsim, kerbittest, args, text, model_options):
    """The trace of ROUNDS kerbittest runs under one kerbitsim, or None when it failed."""
    with tempfile.TemporaryDirectory(prefix="exchange-bench-") as work:
        work = pathlib.Path(work)
        # kerbittest writes its results into the TST file: each round gets a fresh copy.
        script = " && ".join(
            f"printf %s \"$TST\" > run{r}.tst && \"$KERBITTEST\" -circuit {args.circuit} "
            f"-all_defects -bicm -quiet run{r}.tst > /dev/null" for r in range(args.rounds))
        done = subprocess.run([str(kerbitsim), "--trace", "trace.txt", *model_options, "--",
                               "/bin/sh", "-c", script], cwd=work, capture_output=True,
                              text=True, env={"PATH": "/usr/bin:/bin", "TST": text,
                                              "KERBITTEST": str(kerbittest)})
        if done.returncode != 0:
            print(f"exchange-bench: the run failed ({done.returncode}): "
                  f"{done.stderr.strip()[-500:]}", file=sys.stderr)
            return None
        return (work / "trace.txt").read_text()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", type=pathlib.Path, default=ROOT / "build" / "default")
    parser.add_argument("--circuit", type=int, default=17, choices=sorted(EXAMPLES))
    parser.add_argument("--vectors", type=int, default=256, help="vectors per run (default 256)")
    parser.add_argument("--rounds", type=int, default=3, help="kerbittest runs on the one board")
    parser.add_argument("--seed", type=int, default=1, help="shuffles the vector order")
    parser.add_argument("--keep-trace", type=pathlib.Path, help="copy the trace here")
    args = parser.parse_args()
    kerbitsim = args.build / "sim" / "kerbitsim"
    kerbittest = args.build / "tool" / "kerbittest"
    spicecheck = args.build / "sim" / "spicecheck" / "spicecheck"
    for program in (kerbitsim, kerbittest, spicecheck):
        if not program.exists():
            print(f"exchange-bench: no {program}: build the default preset first", file=sys.stderr)
            return 1
    text = tst_file(ROOT / "examples" / EXAMPLES[args.circuit], args.vectors, args.seed)
    trace_text = traced_run(kerbitsim, kerbittest, args, text, [])
    if trace_text is None:
        return 1
    if args.keep_trace:
        args.keep_trace.write_text(trace_text)
    # The floor: the same run on a board whose cells answer their circuit's function without
    # solving anything, in the same minute of the same machine.
    floor_text = traced_run(kerbitsim, kerbittest, args, text, ["--model", "functional"])
    if floor_text is None:
        return 1
    found = exchanges(trace_text)
    # kerbittest visits the cells in catalogue order: the nth new address is cell n.
    cell_of = {}
    for key, _, _ in found:
        cell_of.setdefault(key, len(cell_of))
    sequential = sequential_cells(str(spicecheck), args.circuit)
    seen = set()
    rows = {name: [] for name in ("all", "first", "later", "sequential first",
                                  "sequential later", "other first", "other later")}
    for key, _, micros in found:
        when = "later" if key in seen else "first"
        seen.add(key)
        kind = "sequential" if cell_of[key] in sequential else "other"
        for name in ("all", when, f"{kind} {when}"):
            rows[name].append(micros)
    print(f"circuit {args.circuit}: {len(cell_of)} cells ({len(sequential)} sequential), "
          f"{args.rounds} runs of {args.vectors} vectors, exchanges of "
          f"{max(v for _, v, _ in found)} vectors at most; microseconds from the input packet "
          f"to its answer")
    print(f"{'exchanges':18s} {'count':>6s}  {'median':>8s}  {'p99':>8s}  {'max':>8s}")
    for name, values in rows.items():
        print(f"{name:18s} {figures(values)}")
    floor = [micros for _, _, micros in exchanges(floor_text)]
    print(f"{'floor (functional)':18s} {figures(floor)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
