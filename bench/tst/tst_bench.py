"""The figures of bench/tst/tst-bench.sh (which builds the launcher and calls this).

For each count of vectors of a 5-input, 2-output circuit (C17), on a file written for it:
- `cp` of the file, median of three;
- reading and writing it in one process (kerbit_tst_bench), median of three, over `cp`;
- the reader's peak memory above the process's resident size before the read, over the file;
- kerbittest's whole peak in a truth-table run of the file on a virtual board
  (-circuit 16 -table -single_defect 1, results written with -tst), over the file. The
  chunk pause is taken out (kerbit_bench_no_pause) so that the run takes seconds.
"""

import os
import re
import statistics
import subprocess
import sys
import time

GOALS = {"time": 8.0, "reader": 1.5, "kerbittest": 3.0}
ROUNDS = 3


def seconds_of(command):
    start = time.perf_counter()
    subprocess.run(command, check=True)
    return time.perf_counter() - start


def measure(bench, path):
    """(read seconds, write seconds, reader peak bytes above baseline) of one round."""
    out = subprocess.run([bench, "measure", path], check=True, capture_output=True,
                         text=True).stdout
    read = re.search(r"^read\s+([\d.]+) s.*\+([\d.]+) MiB above baseline", out, re.M)
    write = re.search(r"^write\s+([\d.]+) s", out, re.M)
    return float(read.group(1)), float(write.group(1)), float(read.group(2)) * 2**20


def kerbittest_peak(build, peak_rss, path, work):
    """kerbittest's peak resident bytes and its seconds in a truth-table run of the file."""
    no_pause = os.path.join(build, "bench/tst/libkerbit_bench_no_pause.so")
    command = [os.path.join(build, "sim/kerbitsim"), "--model=functional", "--",
               "sh", "-c", 'LD_PRELOAD="$LD_PRELOAD $0" exec "$@"', no_pause,
               peak_rss, os.path.join(build, "tool/kerbittest"), "-circuit", "16", "-table",
               "-single_defect", "1", "-quiet", "-tst", os.path.join(work, "results.tst"), path]
    out = subprocess.run(command, check=True, capture_output=True, text=True).stdout
    found = re.search(r"([\d.]+) s\s+peak\s+([\d.]+) MiB", out)
    return float(found.group(2)) * 2**20, float(found.group(1))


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
        rounds = [measure(bench, path) for _ in range(ROUNDS)]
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
        peak, seconds = kerbittest_peak(build, peak_rss, path, work)
        print(f"kerbittest -table peak  {peak / size:8.2f} x file ({peak / 2**20:.1f} MiB,"
              f" run {seconds:.1f} s)  ({verdict(peak / size, GOALS['kerbittest'])})")
        for name in (path, path + ".out", os.path.join(work, "copy.tst"),
                     os.path.join(work, "results.tst")):
            if os.path.exists(name):
                os.remove(name)


if __name__ == "__main__":
    main()
