"""Defect-testing runs timed against their floor of 10 ms per chunk (see runs-bench.sh).

Every cell answers from a script, so no chip model cost is counted: what is left is the
tool, the library, the transport to the virtual board and the overshoot of the pauses.
"""

import os
import subprocess
import tempfile
import time

import boards
import harness
import runs

PAUSE = 0.010


def chip_script(circuits):
    script = boards.Script()
    for circuit in circuits:
        for cell in range(runs.CELL_COUNTS[circuit]):
            script.cell(*runs.cell_address(circuit, cell), default=0x03)
    return script


def timed_run(sim, folder, circuit, vectors):
    path = os.path.join(folder, f"c{circuit}.tst")
    with open(path, "w") as file:
        file.write(harness.tst_text(vectors))
    args = sim.arguments(runs.KERBITTEST, ["-quiet", "-circuit", str(circuit), "-all_defects",
                                           "-tst", path + ".out", path])
    start = time.perf_counter()
    completed = subprocess.run([runs.KERBITSIM, *args], stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, check=False)
    elapsed = time.perf_counter() - start
    if completed.returncode != 0:
        raise SystemExit(f"circuit {circuit}: status {completed.returncode}: "
                         f"{completed.stderr.decode()}")
    chunks = runs.CELL_COUNTS[circuit] * -(-len(vectors) // 32)
    return elapsed, chunks


def chunk_spacing(sim):
    """Mean time from one chunk's block select to the next one's, from the board's trace."""
    selects = [line.time for line in sim.trace() if line.data in (b"\x30", b"\x40")]
    gaps = [b - a for a, b in zip(selects, selects[1:])]
    return sum(gaps) / len(gaps) / 1e6 if gaps else 0.0


def report(title, elapsed, chunks, spacing=None):
    floor = chunks * PAUSE
    line = (f"{title}: {chunks} chunks, wall {elapsed:.3f} s, floor {floor:.3f} s, "
            f"ratio {elapsed / floor:.4f}")
    if spacing is not None:
        line += f", chunk spacing {spacing * 1e3:.3f} ms ({(spacing - PAUSE) * 1e6:.0f} us over)"
    print(line, flush=True)


def main():
    with tempfile.TemporaryDirectory(prefix="runs-bench-") as folder:
        sim = boards.Boards(runs.KERBITSIM, boards=1, script=chip_script([16]))
        elapsed, chunks = timed_run(sim, folder, 16, runs.exhaustive(5, 320))
        report("circuit 16, -all_defects, 320 vectors", elapsed, chunks, chunk_spacing(sim))

        sim = boards.Boards(runs.KERBITSIM, boards=1, script=chip_script(runs.INPUT_COUNTS),
                            trace=False)
        total_elapsed = total_chunks = 0
        for circuit, inputs in runs.INPUT_COUNTS.items():
            elapsed, chunks = timed_run(sim, folder, circuit, runs.exhaustive(inputs))
            total_elapsed += elapsed
            total_chunks += chunks
        report("full chip, every circuit -all_defects, exhaustive vectors", total_elapsed,
               total_chunks)


if __name__ == "__main__":
    main()
