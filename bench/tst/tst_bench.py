"""The figures of bench/tst/tst-bench.sh (which builds the launcher and calls this).

For each count of vectors of a 5-input, 2-output circuit (C17), on a file written for it:
- `cp` of the file, median of three;
- reading and writing it in one process (kerbit_tst_bench), median of three, over `cp`;
- the reader's peak memory above the process's resident size before the read, over the file;
- kerbittest's whole peak in runs on a virtual board (results written with -tst), over the
  file read and over the larger of the file read and the file written: a truth table of C17
  (5 inputs, 2 outputs) and of NA2 (2 inputs, 1 output: the narrowest vectors, where the bytes
  kept per vector weigh most), and defect testing of NA2 (whose fault table makes the file
  written 3.5 times the file read). The chunk pause is taken out (kerbit_bench_no_pause) so
  that a run takes seconds, not most of an hour.
"""

import os
import re
import statistics
import subprocess
import sys
import time

GOALS = {"time": 8.0, "reader": 1.5, "kerbittest": 3.0}
ROUNDS = 5


def seconds_of(command):
    start = time.perf_counter()
    subprocess.run(command, check=True)
    seconds = time.perf_counter() - start
    # Outside the time: otherwise the next write-back's flush (ext4 in ordered mode commits the
    # data of every file with a journal commit) would pay for writing this copy to disk.
    os.sync()
    return seconds


def measure(bench, path):
    """(read seconds, write seconds, reader peak bytes above baseline) of one round."""
    out = subprocess.run([bench, "measure", path], check=True, capture_output=True,
                         text=True).stdout
    read = re.search(r"^read\s+([\d.]+) s.*\+([\d.]+) MiB above baseline", out, re.M)
    write = re.search(r"^write\s+([\d.]+) s", out, re.M)
    return float(read.group(1)), float(write.group(1)), float(read.group(2)) * 2**20


def kerbittest_peak(build, peak_rss, path, work, mode):
    """kerbittest's peak resident bytes, its seconds and the size of what it wrote, in a run
    of the file on a virtual board with the results written to another file."""
    no_pause = os.path.join(build, "bench/tst/libkerbit_bench_no_pause.so")
    results = os.path.join(work, "results.tst")
    command = [os.path.join(build, "sim/kerbitsim"), "--model=functional", "--",
               "sh", "-c", 'LD_PRELOAD="$LD_PRELOAD $0" exec "$@"', no_pause,
               peak_rss, os.path.join(build, "tool/kerbittest"), *mode, "-quiet",
               "-tst", results, path]
    out = subprocess.run(command, check=True, capture_output=True, text=True).stdout
    found = re.search(r"([\d.]+) s\s+peak\s+([\d.]+) MiB", out)
    written = os.path.getsize(results)
    os.remove(results)
    return float(found.group(2)) * 2**20, float(found.group(1)), written


# kerbittest's runs: (title, file layout (inputs, outputs), command line of the mode)
RUNS = [
    ("kerbittest -table, C17", (5, 2), ["-circuit", "16", "-table", "-single_defect", "1"]),
    ("kerbittest -table, NA2", (2, 1), ["-circuit", "11", "-table", "-single_defect", "1"]),
    ("kerbittest -all_defects, NA2", (2, 1), ["-circuit", "11", "-all_defects"]),
]


def verdict(value, goal):
    return f"goal {goal:g}: {'met' if value <= goal else 'NOT met'}"


def main():
    build, work = sys.argv[1], sys.argv[2]
    counts = [int(c) for c in sys.argv[3:]] or [1_000_000, 10_000_000]
    bench = os.path.join(build, "bench/tst/kerbit_tst_bench")
    peak_rss = os.path.join(work, "peak-rss")
    for count in counts:
        path = os.path.join(work, f"bench-{count}.tst")
        subprocess.run([bench, "generate", path, str(count)], check=True)
        size = os.path.getsize(path)
        print(f"=== {count:,} vectors: file {size:,} bytes ({size / 2**20:.1f} MiB) ===")
        copies = [seconds_of(["cp", path, os.path.join(work, "copy.tst")]) for _ in range(ROUNDS)]
        rounds = []
        for _ in range(ROUNDS):
            rounds.append(measure(bench, path))
            os.sync()
        cp = statistics.median(copies)
        read = statistics.median(r[0] for r in rounds)
        write = statistics.median(r[1] for r in rounds)
        both = statistics.median(r[0] + r[1] for r in rounds)
        reader = statistics.median(r[2] for r in rounds) / size
        print(f"cp                      {cp:8.3f} s (median of {ROUNDS})")
        print(f"read + write            {read:8.3f} s + {write:.3f} s = {both:.3f} s"
              f" = {both / cp:5.2f} x cp     ({verdict(both / cp, GOALS['time'])})")
        print(f"reader's peak           {reader:8.2f} x file"
              f"               ({verdict(reader, GOALS['reader'])})")
        for name in (path + ".out", os.path.join(work, "copy.tst")):
            if os.path.exists(name):
                os.remove(name)
        for title, (inputs, outputs), mode in RUNS:
            run_file = os.path.join(work, f"run-{inputs}-{outputs}-{count}.tst")
            if not os.path.exists(run_file):
                subprocess.run([bench, "generate", run_file, str(count), str(inputs),
                                str(outputs)], check=True)
            read_size = os.path.getsize(run_file)
            peak, seconds, written = kerbittest_peak(build, peak_rss, run_file, work, mode)
            larger = max(read_size, written)
            print(f"{title:<30} peak {peak / 2**20:7.1f} MiB = {peak / read_size:5.2f} x the"
                  f" file read ({read_size / 2**20:.1f} MiB), {peak / larger:5.2f} x the larger"
                  f" of it and the file written ({written / 2**20:.1f} MiB); run {seconds:.0f} s"
                  f"  ({verdict(peak / read_size, GOALS['kerbittest'])} against the file read)")
        for name in os.listdir(work):
            if name.endswith(".tst"):
                os.remove(os.path.join(work, name))


if __name__ == "__main__":
    main()
