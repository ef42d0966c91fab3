"""What a lot costs: chips per second on one machine, and the merge of a 1000-chip lot.

    /usr/bin/python3 bench/lots/lot_bench.py [--build build/default] [--boards 16,64,256]
        [--merge-chips 1000] [--folder DIR] [--kerbitsweep PATH]

1. One task of B virtual boards (kerbitsim --boards B --variation 0.1 --seed 7 --first-chip F)
   runs the exhaustive campaign of all 18 circuits and both methods on every chip (one
   kerbitsweep campaign per task, as kerbitlot's tasks do). Printed: wall time, chips per
   second, and the CPU time per chip of everything the task ran (the chip model, the sweep's
   workers, kerbitsim), from the children's resource usage.
2. The tasks of step 1 and further tasks of 250 chips make a lot of at least --merge-chips
   real chips (36 result files each, 18 circuits x 2 methods). kerbitreport --campaign merges
   lots of a quarter, half and all of those task folders (hard-linked views of the same
   files); printed: chips, files, wall time, peak memory (max RSS) and memory per chip.

The lot is kept in --folder (default /tmp/kerbit-lot-bench), so a second run measures the
merge without simulating again (delete the folder to start over).
"""

import argparse
import os
import resource
import shutil
import subprocess
import sys
import time


def run_task(args, lot, task, first, boards):
    folder = os.path.join(lot, f"task-{task}")
    if os.path.exists(os.path.join(folder, "journal")):
        return None
    shutil.rmtree(folder, ignore_errors=True)
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    # /usr/bin/time inside kerbitsim measures the sweep and its workers; the rest of the
    # task's CPU time is kerbitsim's: the chip model answering and the boards' serving.
    sweep_time = os.path.join(args.folder, f"sweep-cpu-{task}.txt")
    done = subprocess.run([os.path.join(args.build, "sim", "kerbitsim"), "--boards", str(boards),
                           "--variation", "0.1", "--seed", "7", "--first-chip", str(first), "--",
                           "/usr/bin/time", "-f", "%U %S", "-o", sweep_time,
                           args.kerbitsweep, "--exhaustive", "--no-reports", "--quiet",
                           "--output", folder])
    wall = time.monotonic() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if done.returncode != 0:
        sys.exit(f"lot_bench: the task of {boards} boards failed ({done.returncode})")
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    with open(sweep_time) as f:
        sweep = sum(float(w) for w in f.read().split()[-2:])
    return wall, cpu, cpu - sweep


def merge(args, lot, output):
    shutil.rmtree(output, ignore_errors=True)
    timed = subprocess.run(["/usr/bin/time", "-f", "%e %M", os.path.join(
        args.build, "report", "kerbitreport"), "--campaign", lot, "--output", output, "--quiet"],
        capture_output=True, text=True)
    if timed.returncode != 0:
        sys.exit(f"lot_bench: the merge failed: {timed.stderr}")
    wall, kilobytes = timed.stderr.strip().split("\n")[-1].split()
    return float(wall), int(kilobytes)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default="build/default")
    parser.add_argument("--boards", default="16,64,256")
    parser.add_argument("--merge-chips", type=int, default=1000)
    parser.add_argument("--folder", default="/tmp/kerbit-lot-bench")
    parser.add_argument("--kerbitsweep", default=None)
    parser.add_argument("--side-by-side", type=int, default=8,
                        help="tasks of 16 boards run at once at the end (0: none)")
    args = parser.parse_args()
    args.kerbitsweep = args.kerbitsweep or os.path.join(args.build, "sweep", "kerbitsweep")
    lot = os.path.join(args.folder, "lot")
    os.makedirs(lot, exist_ok=True)

    print(f"machine: {os.cpu_count()} cores; each chip: the exhaustive campaign, 18 circuits x "
          "2 methods (36 jobs), variation 0.1, seed 7")
    task = 0
    first = 0
    for boards in [int(b) for b in args.boards.split(",")]:
        measured = run_task(args, lot, task, first, boards)
        if measured:
            wall, cpu, model = measured
            print(f"task of {boards:3d} boards: wall {wall:7.2f} s, {boards / wall:6.2f} chips/s, "
                  f"CPU {cpu / boards:5.2f} s per chip, of it kerbitsim (the chip model and "
                  f"serving) {model / boards:5.2f} s")
        else:
            print(f"task of {boards:3d} boards: kept from an earlier run (task-{task})")
        task += 1
        first += boards
    while first < args.merge_chips:
        boards = min(250, args.merge_chips - first)
        run_task(args, lot, task, first, boards)
        task += 1
        first += boards
    tasks = sorted(os.listdir(lot), key=lambda name: int(name.split("-")[1]))

    print(f"merge (kerbitreport --campaign) of lots made of the first 1/4, 1/2 and all of "
          f"{len(tasks)} task folders:")
    figures = []
    for share in (4, 2, 1):
        view = os.path.join(args.folder, f"view-{share}")
        shutil.rmtree(view, ignore_errors=True)
        os.makedirs(view)
        chips = files = 0
        for name in tasks[:max(1, -(-len(tasks) // share))]:
            subprocess.run(["cp", "-al", os.path.join(lot, name), os.path.join(view, name)],
                           check=True)
            with open(os.path.join(lot, name, "journal")) as f:
                lines = f.read().count("\n")
            files += lines
            with open(os.path.join(lot, name, "chips")) as f:
                chips += f.read().count("\n") - 1
        wall, kilobytes = merge(args, view, os.path.join(args.folder, f"report-{share}"))
        figures.append((chips, kilobytes))
        print(f"  {chips:5d} chips, {files:6d} result files: wall {wall:6.2f} s, "
              f"max RSS {kilobytes / 1024:7.1f} MiB ({kilobytes / chips:6.1f} KiB per chip)")
    (small, small_kb), (large, large_kb) = figures[0], figures[-1]
    print(f"memory from {small} to {large} chips: x{large_kb / small_kb:.2f} for "
          f"x{large / small:.2f} chips, {(large_kb - small_kb) / (large - small):.1f} KiB per "
          f"added chip; the merge of {large} chips: goal under 30 s")

    if args.side_by_side:
        side_by_side(args, os.path.join(args.folder, "side"), args.side_by_side)


def side_by_side(args, lot, tasks, boards=16):
    """`tasks` tasks of `boards` boards at once, as a node runs array tasks side by side."""
    shutil.rmtree(lot, ignore_errors=True)
    os.makedirs(lot)
    load = os.getloadavg()[0]
    start = time.monotonic()
    running = [subprocess.Popen([os.path.join(args.build, "sim", "kerbitsim"), "--boards",
                                 str(boards), "--variation", "0.1", "--seed", "7",
                                 "--first-chip", str(t * boards), "--", args.kerbitsweep,
                                 "--exhaustive", "--no-reports", "--quiet", "--output",
                                 os.path.join(lot, f"task-{t}")]) for t in range(tasks)]
    if any(p.wait() != 0 for p in running):
        sys.exit("lot_bench: a task side by side failed")
    wall = time.monotonic() - start
    chips = tasks * boards
    print(f"{tasks} tasks of {boards} boards side by side: wall {wall:.2f} s, "
          f"{chips / wall:.2f} chips/s (load average before: {load:.1f})")


if __name__ == "__main__":
    main()
