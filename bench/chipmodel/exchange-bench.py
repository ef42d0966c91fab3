#!/usr/bin/env python3
"""How long the virtual board takes to answer one exchange in real defect-testing runs, on one
board and on many at once, and what that costs a run against its pauses.

An exchange is one input packet and its answer; its time runs from the trace line of the packet
(stamped when kerbitsim received it) to that of the answer (`kerbitsim --trace`). Three parts:

1. One board, per circuit of --circuits (default 17 and 15, CB1; `all` for every circuit):
   `kerbittest -circuit N -all_defects -bicm` over a TST file of VECTORS vectors (the example
   file's rows, or every input combination, in shuffled orders), ROUNDS times under one kerbitsim, so that the first round meets every cell fresh and
   the later rounds a chip whose cells have their history. Prints the median, p99 and maximum
   per exchange: all, first and later exchanges, the sequential cells and the others, CB1's
   loop cells (K1/O1, K1/O2, K2/O1, K2/O2), and the cell with the largest p99; then, as the
   floor, the first circuit on a board with `--model functional`, whose cells solve nothing.
2. CB1 on 1, 8 and 16 boards at once (--boards): one kerbittest per board, all at the same time
   under one kerbitsim. Counts the answers sent 10 ms or more after their packet, that is after
   the host's pause has ended, and gives each run's wall time against as many plain 10 ms
   sleeps measured alongside.
3. The 640-chunk run: circuit 16, -all_defects, 320 vectors on one board, against 640 plain
   10 ms sleeps measured at the same time (median of 3): whole run, and from its first packet to
   its last answer; and against the same run on a functional board, which shows what of it is
   the chip model's.

    bench/chipmodel/exchange-bench.py [--build build/default] [--kerbitsim PATH]
        [--circuits 17,15|all] [--boards 1,8,16] [--vectors 256] [--rounds 3] [--parts 1,2,3]
"""

import argparse
import concurrent.futures
import json
import pathlib
import random
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent.parent
EXAMPLES = {17: "c17.tst", 16: "c17.tst", 15: "cb1.tst", 12: "na2.tst", 11: "na2.tst"}
# Inputs of every circuit, for those without an example file: they get every combination.
INPUTS = {0: 4, 1: 4, 2: 4, 3: 4, 4: 4, 5: 4, 6: 4, 7: 3, 8: 3, 9: 2, 10: 2, 11: 2, 12: 2, 13: 2,
          14: 1, 15: 4, 16: 5, 17: 5}
CB1 = 15
LOOP_CELLS = ("K1/O1", "K1/O2", "K2/O1", "K2/O2")
PAUSE_US = 10000

# Runs as kerbitsim's COMMAND: ROUNDS kerbittest runs on each of BOARDS boards, the boards at
# once, next to plain 10 ms sleeps; prints each run's wall time and the sleeps' as JSON.
DRIVER = r"""
import concurrent.futures, json, shutil, subprocess, sys, time
kerbittest, sleeper, circuit, rounds, boards, tst, sleeps = sys.argv[1:8]
rounds, boards, sleeps = int(rounds), int(boards), int(sleeps)
def runs(board):
    walls = []
    for r in range(rounds):
        copy = f"b{board}r{r}.tst"
        shutil.copyfile(tst, copy)
        start = time.perf_counter()
        subprocess.run([kerbittest, "-quiet", "-device", f"Kerbit{board}", "-circuit", circuit,
                        "-all_defects", "-bicm", copy], stdout=subprocess.DEVNULL, check=True)
        walls.append(time.perf_counter() - start)
    return walls
def slept():
    done = subprocess.run([sleeper, str(sleeps)], capture_output=True, text=True, check=True)
    return float(done.stdout.split("overshoot mean ")[1].split()[0])
with concurrent.futures.ThreadPoolExecutor(boards + 1) as pool:
    overshoot = pool.submit(slept)
    walls = list(pool.map(runs, range(boards)))
print(json.dumps({"walls": walls, "overshoot": overshoot.result()}))
"""


def vector_rows(circuit):
    """The rows of the circuit's example file, or every input combination of the circuit."""
    if circuit not in EXAMPLES:
        inputs = INPUTS[circuit]
        return [format(v, f"0{inputs}b") for v in range(1 << inputs)]
    lines = (ROOT / "examples" / EXAMPLES[circuit]).read_text().splitlines()
    start = lines.index(".PATTERNS") + 1
    rows = [line for line in lines[start:] if line and not line.startswith(".")]
    return rows[:next((i for i, l in enumerate(rows) if not l[0] in "01"), len(rows))]


def tst_file(circuit, vectors, seed):
    """The circuit's rows repeated in shuffled orders up to `vectors`."""
    rows = vector_rows(circuit)
    shuffler = random.Random(seed)
    chosen = list(rows)
    while len(chosen) < vectors:
        order = list(rows)
        shuffler.shuffle(order)
        chosen += order
    return f".VECTORS {vectors}\n\n.PATTERNS\n\n" + "\n".join(chosen[:vectors]) + "\n"


def exchanges(trace_text):
    """(node, cell address, vectors, packet time, microseconds) of every answered input packet,
    in trace order. A cell's address is its block and the row and column packets before the
    inputs."""
    state = {}  # node -> [block, rows, columns, pending (time, key, vectors) or None]
    found = []
    for line in trace_text.splitlines():
        fields = line.split()
        if len(fields) < 5 or fields[2] not in "<>":
            continue
        time_stamp, node, direction, data = int(fields[0]), int(fields[1]), fields[2], fields[4]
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
                s[3] = (time_stamp, (s[0], s[1], s[2]), len(data) // 2 - 1)
        elif s[3] is not None:
            taken, key, vectors = s[3]
            found.append((node, key, vectors, taken, time_stamp - taken))
            s[3] = None
    return found


def span(trace_text):
    """Microseconds from the first packet to the last answer."""
    times = [int(l.split()[0]) for l in trace_text.splitlines() if l.split()[2:3] in (["<"], [">"])]
    return times[-1] - times[0] if times else 0


def p99(values):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(0.99 * len(ordered)))]


def figures(values):
    if not values:
        return "     -"
    ordered = sorted(values)
    return (f"{len(ordered):6d}  {statistics.median(ordered):8.0f}  {p99(ordered):8.0f}  "
            f"{ordered[-1]:8.0f}")


def catalogue_cells(spicecheck):
    """{circuit: {cell number: (name, sequential)}} as the model's check lists them."""
    listed = subprocess.run([spicecheck, "cells"], capture_output=True, text=True, check=True)
    cells = {}
    for fields in (line.split() for line in listed.stdout.splitlines()):
        name = fields[fields.index("name") + 1] if "name" in fields else "-"
        cells.setdefault(int(fields[1]), {})[int(fields[2])] = (name, fields[7] == "sequential")
    return cells


def kerbitsim_run(kerbitsim, options, command, work, env=None):
    done = subprocess.run([str(kerbitsim), "--trace", "trace.txt", *options, "--", *command],
                          cwd=work, capture_output=True, text=True,
                          env={"PATH": "/usr/bin:/bin", **(env or {})})
    if done.returncode != 0:
        raise SystemExit(f"exchange-bench: the run failed ({done.returncode}): "
                         f"{done.stderr.strip()[-500:]}")
    return done.stdout, (work / "trace.txt").read_text()


def one_board_trace(programs, args, circuit, model_options):
    """The trace of ROUNDS kerbittest runs of `circuit` under one kerbitsim."""
    text = tst_file(circuit, args.vectors, args.seed)
    with tempfile.TemporaryDirectory(prefix="exchange-bench-") as work:
        # kerbittest writes its results into the TST file: each round gets a fresh copy.
        script = " && ".join(
            f"printf %s \"$TST\" > run{r}.tst && \"$KERBITTEST\" -circuit {circuit} "
            f"-all_defects -bicm -quiet run{r}.tst > /dev/null" for r in range(args.rounds))
        _, trace_text = kerbitsim_run(programs["kerbitsim"], model_options,
                                      ["/bin/sh", "-c", script], pathlib.Path(work),
                                      {"TST": text, "KERBITTEST": str(programs["kerbittest"])})
        return trace_text


def cell_numbers(found):
    """kerbittest visits the cells in catalogue order: the nth new address is cell n."""
    cell_of = {}
    for _, key, _, _, _ in found:
        cell_of.setdefault(key, len(cell_of))
    return cell_of


def one_board(programs, args, cells):
    print("== One board: microseconds from the input packet to its answer")
    worst = (0, None)
    floor = None
    for index, circuit in enumerate(args.circuits):
        found = exchanges(one_board_trace(programs, args, circuit, []))
        cell_of = cell_numbers(found)
        known = cells.get(circuit, {})
        seen = set()
        rows = {name: [] for name in ("all", "first", "later", "sequential first",
                                      "sequential later", "other first", "other later")}
        if circuit == CB1:
            rows.update({"loop cells first": [], "loop cells later": []})
        per_cell = {}
        for _, key, _, _, micros in found:
            when = "later" if key in seen else "first"
            seen.add(key)
            name, sequential = known.get(cell_of[key], ("?", False))
            kind = "sequential" if sequential else "other"
            for row in ("all", when, f"{kind} {when}"):
                rows[row].append(micros)
            if circuit == CB1 and name in LOOP_CELLS:
                rows[f"loop cells {when}"].append(micros)
            per_cell.setdefault(cell_of[key], []).append(micros)
        count = sum(1 for _, sequential in known.values() if sequential)
        print(f"circuit {circuit}: {len(cell_of)} cells ({count} sequential), {args.rounds} runs "
              f"of {args.vectors} vectors, exchanges of {max(f[2] for f in found)} vectors at "
              f"most")
        print(f"  {'exchanges':18s} {'count':>6s}  {'median':>8s}  {'p99':>8s}  {'max':>8s}")
        for name, values in rows.items():
            print(f"  {name:18s} {figures(values)}")
        if circuit == CB1:
            for name in LOOP_CELLS:
                number = next((n for n, (cell, _) in known.items() if cell == name), None)
                print(f"  {name + ' (' + str(number) + ')':18s} {figures(per_cell.get(number, []))}")
        cell, values = max(per_cell.items(), key=lambda item: p99(item[1]))
        print(f"  largest p99: cell {cell} {known.get(cell, ('?',))[0]}: {p99(values):.0f} us "
              f"(goal: under 2000 us for every cell)")
        if p99(values) > worst[0]:
            worst = (p99(values), f"circuit {circuit} cell {cell} {known.get(cell, ('?',))[0]}")
        if index == 0:
            # The floor: the same run on a board whose cells answer their circuit's function
            # without solving anything, in the same minute of the same machine.
            floor = [f[4] for f in exchanges(one_board_trace(programs, args, circuit,
                                                             ["--model", "functional"]))]
            print(f"  {'floor (functional)':18s} {figures(floor)}")
    print(f"every cell's exchange p99 under 2 ms: largest {worst[0]:.0f} us ({worst[1]}): "
          f"{'met' if worst[0] < 2000 else 'NOT met'}")


def boards_at_once(programs, args, cells):
    print(f"== CB1 on {', '.join(map(str, args.boards))} boards at once: each board runs "
          f"kerbittest -circuit 15 -all_defects -bicm, {args.rounds} runs of {args.vectors} "
          f"vectors; microseconds from the input packet to its answer")
    print(f"  {'boards':>6s} {'exchanges':>9s} {'median':>8s} {'p99':>8s} {'max':>8s} "
          f"{'late':>5s} {'loop p99':>8s} {'loop max':>8s}  wall / plain sleeps")
    known = cells.get(CB1, {})
    text = tst_file(CB1, args.vectors, args.seed)
    # The sleeps alongside last about as long as one board's runs.
    sleeps = (len(known) + 1) * -(-args.vectors // 32) * args.rounds
    late_total = 0
    for count in args.boards:
        with tempfile.TemporaryDirectory(prefix="exchange-bench-") as work:
            work = pathlib.Path(work)
            (work / "cb1.tst").write_text(text)
            # --shared: each kerbittest's device search opens every board, also those in use.
            stdout, trace_text = kerbitsim_run(
                programs["kerbitsim"], ["--shared", f"--boards={count}"],
                [sys.executable, "-c", DRIVER, str(programs["kerbittest"]),
                 str(programs["sleeper"]), str(CB1), str(args.rounds), str(count), "cb1.tst",
                 str(sleeps)], work)
        result = json.loads(stdout)
        found = exchanges(trace_text)
        chunks = len(found) / count / args.rounds
        # Each board's own cells are numbered in the order that board met them.
        numbering = {}
        for node, key, _, _, _ in found:
            numbering.setdefault(node, {}).setdefault(key, len(numbering[node]))
        micros = [f[4] for f in found]
        loop = [f[4] for f in found if known.get(numbering[f[0]][f[1]], ("",))[0] in LOOP_CELLS]
        late = sum(1 for m in micros if m >= PAUSE_US)
        late_total += late if count == max(args.boards) else 0
        floor = chunks * (PAUSE_US + result["overshoot"]) / 1e6
        ratios = [wall / floor for walls in result["walls"] for wall in walls]
        print(f"  {count:6d} {len(micros):9d} {statistics.median(micros):8.0f} {p99(micros):8.0f} "
              f"{max(micros):8.0f} {late:5d} {p99(loop):8.0f} {max(loop):8.0f}  "
              f"median {statistics.median(ratios):.4f}, largest {max(ratios):.4f} "
              f"(sleep overshoot {result['overshoot']:.0f} us)")
    print(f"at {max(args.boards)} boards of CB1 no answer after the 10 ms pause: {late_total} "
          f"late: {'met' if late_total == 0 else 'NOT met'}")


def timed_long_run(programs, text, model_options):
    """(wall seconds, first packet to last answer in seconds, chunks, plain sleep overshoot in
    microseconds) of one 640-chunk run, with 640 plain sleeps alongside."""
    with tempfile.TemporaryDirectory(prefix="exchange-bench-") as work:
        work = pathlib.Path(work)
        (work / "c16.tst").write_text(text)
        sleeper = subprocess.Popen([str(programs["sleeper"]), "640"], stdout=subprocess.PIPE,
                                   text=True)
        start = time.perf_counter()
        _, trace_text = kerbitsim_run(
            programs["kerbitsim"], model_options,
            [str(programs["kerbittest"]), "-quiet", "-circuit", "16", "-all_defects", "c16.tst"],
            work)
        wall = time.perf_counter() - start
        overshoot = float(sleeper.communicate()[0].split("overshoot mean ")[1].split()[0])
    return wall, span(trace_text) / 1e6, len(exchanges(trace_text)), overshoot


def long_run(programs, args):
    print("== The 640-chunk run: circuit 16, -all_defects, 320 vectors, one board, against 640 "
          "plain 10 ms sleeps at the same time; then the same on a functional board")
    text = tst_file(16, 320, args.seed)
    whole, chunked, peer = [], [], []
    for r in range(3):
        wall, between, chunks, overshoot = timed_long_run(programs, text, [])
        floor = chunks * (PAUSE_US + overshoot) / 1e6
        whole.append(wall / floor)
        chunked.append(between / floor)
        # The peer: a board whose cells solve nothing, right after.
        functional, _, _, _ = timed_long_run(programs, text, ["--model", "functional"])
        peer.append(wall / functional)
        print(f"  run {r + 1}: {chunks} chunks, wall {wall:.3f} s, first packet to last answer "
              f"{between:.3f} s, plain sleeps {floor:.3f} s (overshoot {overshoot:.0f} us): "
              f"ratio {whole[-1]:.4f} whole, {chunked[-1]:.4f} chunks; functional board "
              f"{functional:.3f} s, ratio {peer[-1]:.4f}")
    print(f"640-chunk run at most 1.010 of plain sleeps: median {statistics.median(whole):.4f} "
          f"whole run ({'met' if statistics.median(whole) <= 1.010 else 'NOT met'}), "
          f"{statistics.median(chunked):.4f} first packet to last answer "
          f"({'met' if statistics.median(chunked) <= 1.010 else 'NOT met'}); "
          f"{statistics.median(peer):.4f} of the same run on a functional board")


def number_list(text):
    return [int(item) for item in text.split(",") if item]


def circuit_list(text):
    return sorted(INPUTS, reverse=True) if text == "all" else number_list(text)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", type=pathlib.Path, default=ROOT / "build" / "default")
    parser.add_argument("--kerbitsim", type=pathlib.Path,
                        help="another kerbitsim to time, with the rest of --build")
    parser.add_argument("--circuits", type=circuit_list, default=[17, CB1],
                        help="circuits of the one-board part, or 'all' (default 17,15)")
    parser.add_argument("--boards", type=number_list, default=[1, 8, 16],
                        help="board counts of the many-boards part (default 1,8,16)")
    parser.add_argument("--vectors", type=int, default=256, help="vectors per run (default 256)")
    parser.add_argument("--rounds", type=int, default=3, help="kerbittest runs on each board")
    parser.add_argument("--seed", type=int, default=1, help="shuffles the vector order")
    parser.add_argument("--parts", type=number_list, default=[1, 2, 3],
                        help="which parts to run (default 1,2,3)")
    args = parser.parse_args()
    for circuit in args.circuits:
        if circuit not in INPUTS:
            parser.error(f"no circuit {circuit}: 0 to 17")
    programs = {"kerbitsim": args.kerbitsim or args.build / "sim" / "kerbitsim",
                "kerbittest": args.build / "tool" / "kerbittest",
                "spicecheck": args.build / "chipmodel" / "spicecheck" / "spicecheck",
                "sleeper": args.build / "bench" / "runs" / "kerbit_sleep_bench"}
    for program in programs.values():
        if not program.exists():
            print(f"exchange-bench: no {program}: build the default preset first", file=sys.stderr)
            return 1
    cells = catalogue_cells(str(programs["spicecheck"]))
    if 1 in args.parts:
        one_board(programs, args, cells)
    if 2 in args.parts:
        boards_at_once(programs, args, cells)
    if 3 in args.parts:
        long_run(programs, args)
    return 0


if __name__ == "__main__":
    sys.exit(main())
