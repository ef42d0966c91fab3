#!/usr/bin/env python3
"""How long the virtual board takes to answer an exchange in a real defect-testing run.

Runs `kerbittest -circuit 17 -all_defects -bicm` over the shipped exhaustive C17 vectors under
kerbitsim with its packet trace, ROUNDS times, each on a fresh kerbitsim, and reads from the
trace each exchange's answer time: from the packet that carries its input vectors to the
answer. Every exchange is one cell and 32 vectors; circuit 17's cells are opens, most of them
sequential (solved vector by vector from their state). The same run on the functional model
(no solving: a table lookup per vector) is the floor the figures are set against.

    bench/chipmodel/exchange-latency.py [--build build/default] [--rounds 5]

Prints the median, p99 and largest answer time in microseconds per model, and the ratio of
the netlist model's median to the floor's. Figures from a shared machine: compare medians.
"""

import argparse
import pathlib
import statistics
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent.parent


def latencies(trace_text):
    """Microseconds from each input packet (kind 0x20) to the answer that follows it."""
    waiting = {}
    found = []
    for line in trace_text.splitlines():
        fields = line.split()
        if len(fields) < 5 or fields[2] not in "<>":
            continue
        time, node, direction, data = int(fields[0]), fields[1], fields[2], fields[4]
        if direction == ">" and data.startswith("20"):
            waiting[node] = time
        elif direction == "<" and node in waiting:
            found.append(time - waiting.pop(node))
    return found


def run_once(build, model, folder):
    trace = folder / f"trace-{model}.txt"
    command = [str(build / "sim" / "kerbitsim"), "--model", model, "--trace", str(trace), "--",
               str(build / "tool" / "kerbittest"), "-circuit", "17", "-all_defects", "-bicm",
               "-tst", str(folder / "result.tst"), str(ROOT / "examples" / "c17.tst")]
    done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if done.returncode != 0:
        sys.exit(f"exchange-latency: the run failed ({done.returncode}): {done.stderr.strip()}")
    return latencies(trace.read_text())


def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(share * len(ordered)))]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", type=pathlib.Path, default=ROOT / "build" / "default")
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    figures = {}
    with tempfile.TemporaryDirectory(prefix="exchange-latency-") as name:
        folder = pathlib.Path(name)
        for model in ("netlist", "functional"):
            values = []
            for _ in range(args.rounds):
                values += run_once(args.build, model, folder)
            figures[model] = values
    print(f"Answer time of one exchange (one cell, 32 vectors), circuit 17, {args.rounds} runs, "
          "microseconds:")
    print(f"{'model':<12}{'exchanges':>10}{'median':>9}{'p99':>9}{'max':>9}")
    for model, values in figures.items():
        print(f"{model:<12}{len(values):>10}{statistics.median(values):>9.0f}"
              f"{percentile(values, 0.99):>9.0f}{max(values):>9.0f}")
    floor = statistics.median(figures["functional"])
    if floor > 0:
        print(f"netlist median / functional median: "
              f"{statistics.median(figures['netlist']) / floor:.1f}")


if __name__ == "__main__":
    main()
