#!/usr/bin/env python3
"""Coverage the chip model predicts per circuit and defect class under exhaustive vectors.

Runs the real kerbittest on a virtual board (kerbitsim, netlist model) once with voltage
testing and once with -bicm per circuit, each run on a fresh board, and reads the .FAULTS
row of the written TST files. Prints a Markdown table, or with --undetected the cells that
neither run detects.

  scripts/coverage-table.py [--build DIR] [--undetected] [--param NAME=VALUE ...]
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile

CIRCUIT_LINE = re.compile(r"^\s*(\d+) (\S+)\s")
STAT_LINE = re.compile(r"STAT#.*?(\d+) Inps,.*?(\d+) Outs")
NODE_NAME = re.compile(r'V = \d+\s+"([^"]*)"')


def run(command, check=True):
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if check and result.returncode != 0:
        sys.exit("coverage-table: %s failed (%d): %s" % (" ".join(command), result.returncode,
                                                         result.stderr.strip()))
    return result.stdout


def circuits(kerbittest):
    listing = []
    for line in run([kerbittest, "-list"]).splitlines():
        match = CIRCUIT_LINE.match(line)
        if match:
            listing.append((int(match.group(1)), match.group(2)))
    return listing


def model_of(kerbittest, circuit, folder):
    """Input count, output count and the tested cell names, in fault-table order."""
    path = os.path.join(folder, "model%d.agm" % circuit)
    # After the export kerbittest goes on to a run, which fails here for want of a test file
    # and a board; the model is written by then, and its absence is caught below.
    run([kerbittest, "-quiet", "-circuit", str(circuit), "-agm", path], check=False)
    if not os.path.exists(path):
        sys.exit("coverage-table: kerbittest wrote no model of circuit %d" % circuit)
    with open(path) as model:
        text = model.read()
    stat = STAT_LINE.search(text)
    if not stat:
        sys.exit("coverage-table: no STAT line in the model of circuit %d" % circuit)
    return int(stat.group(1)), int(stat.group(2)), NODE_NAME.findall(text)


def defect_class(circuit, name):
    """Class 4 for the circuits with opens, 3 when a part of the name is a rail, else 2."""
    if circuit in (12, 17):
        return 4
    return 3 if {"gnd", "vdd"} & set(name.split("/")) else 2


def exhaustive_tst(path, inputs, outputs):
    with open(path, "w") as tst:
        tst.write(".VECTORS %d\n\n.PATTERNS\n\n" % (1 << inputs))
        for vector in range(1 << inputs):
            tst.write(format(vector, "0%db" % inputs) + "L" * outputs + "\n")


def fault_row(kerbitsim, kerbittest, params, circuit, source, target, bicm):
    command = [kerbitsim]
    for param in params:
        command += ["--param", param]
    command += ["--", kerbittest, "-quiet", "-circuit", str(circuit), "-all_defects"]
    command += (["-bicm"] if bicm else []) + ["-tst", target, source]
    run(command)
    with open(target) as tst:
        lines = [line.strip() for line in tst]
    marks = lines.index(".FAULTS") + 2
    return lines[marks]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build",
                                                        "default"))
    parser.add_argument("--undetected", action="store_true")
    parser.add_argument("--param", action="append", default=[])
    args = parser.parse_args()
    kerbittest = os.path.join(args.build, "tool", "kerbittest")
    kerbitsim = os.path.join(args.build, "sim", "kerbitsim")

    totals = {2: [0, 0, 0, 0], 3: [0, 0, 0, 0], 4: [0, 0, 0, 0]}
    rows = []
    with tempfile.TemporaryDirectory() as folder:
        for circuit, name in circuits(kerbittest):
            inputs, outputs, cells = model_of(kerbittest, circuit, folder)
            source = os.path.join(folder, "exhaustive.tst")
            exhaustive_tst(source, inputs, outputs)
            voltage = fault_row(kerbitsim, kerbittest, args.param, circuit, source,
                                os.path.join(folder, "voltage.tst"), False)
            current = fault_row(kerbitsim, kerbittest, args.param, circuit, source,
                                os.path.join(folder, "current.tst"), True)
            if len(voltage) != len(cells) or len(current) != len(cells):
                sys.exit("coverage-table: circuit %d: %d cells but %d and %d marks"
                         % (circuit, len(cells), len(voltage), len(current)))
            tallies = {}
            for cell, by_voltage, by_current in zip(cells, voltage, current):
                kind = defect_class(circuit, cell)
                seen = (by_voltage != "X", by_current != "X")
                tally = tallies.setdefault(kind, [0, 0, 0, 0])
                for t in (tally, totals[kind]):
                    t[0] += 1
                    t[1] += seen[0]
                    t[2] += seen[1]
                    t[3] += seen[0] or seen[1]
                if args.undetected and not any(seen):
                    print("%d %s" % (circuit, cell))
            for kind in sorted(tallies):
                rows.append((str(circuit), name, kind, tallies[kind]))
    if args.undetected:
        return
    for kind in sorted(totals):
        rows.append(("all", "", kind, totals[kind]))
    print("| No. | Circuit | Class | Cells | Voltage | Current | Voltage or current |")
    print("|---|---|---|---|---|---|---|")
    for number, name, kind, (cells, by_voltage, by_current, either) in rows:
        share = lambda part: "%d (%.1f %%)" % (part, 100.0 * part / cells if cells else 0.0)
        print("| %s | %s | %d | %d | %s | %s | %s |" % (number, name, kind, cells, share(by_voltage),
                                                      share(by_current), share(either)))


if __name__ == "__main__":
    main()
