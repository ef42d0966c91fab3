#!/usr/bin/python3
"""Compare voltage testing with current testing of one circuit on a board.

Runs defect testing twice over the same vectors, once comparing the outputs (voltage) and
once the current monitor's pass bit (current), and shows per defect class how many defects
each method detects: by voltage only, by current only, by both, by neither. With matplotlib
installed (Debian's python3-matplotlib) it draws the counts as a bar chart into a picture;
without, or with --table, it prints them as a table.

Examples:
    kerbitsim -- voltage_vs_current.py --circuit 16 examples/c17.tst
    kerbitsim -- voltage_vs_current.py --circuit 15 --output cb1.png examples/cb1.tst
"""

import argparse
import sys

import numpy

import kerbit

CLASSES = [("stuck-at", kerbit.SHORT | kerbit.STUCK_AT), ("short", kerbit.SHORT),
           ("open", kerbit.OPEN)]
SPLITS = ["voltage only", "current only", "both", "neither"]


def splits(voltage: kerbit.DefectTest, current: kerbit.DefectTest):
    """Per defect class, the counts of SPLITS."""
    by_voltage = voltage.fault_marks.astype(bool)
    by_current = current.fault_marks.astype(bool)
    classes = numpy.array([cell.defect_class for cell in voltage.cells])
    counts = {}
    for name, value in CLASSES:
        chosen = classes == value
        if chosen.any():
            v, c = by_voltage[chosen], by_current[chosen]
            counts[name] = [int(numpy.sum(v & ~c)), int(numpy.sum(c & ~v)),
                            int(numpy.sum(v & c)), int(numpy.sum(~v & ~c))]
    return counts


def print_table(circuit: kerbit.Circuit, counts) -> None:
    print(f"{circuit.name} ({circuit.description})")
    print(f"{'class':<10s}" + "".join(f"{split:>14s}" for split in SPLITS))
    for name, row in counts.items():
        print(f"{name:<10s}" + "".join(f"{count:>14d}" for count in row))


def draw(circuit: kerbit.Circuit, counts, path: str) -> bool:
    try:
        import matplotlib
        matplotlib.use("Agg")
        from matplotlib import pyplot
    except ImportError:
        return False
    figure, axes = pyplot.subplots(figsize=(7, 4))
    names = list(counts)
    positions = numpy.arange(len(names))
    width = 0.2
    for k, split in enumerate(SPLITS):
        axes.bar(positions + (k - 1.5) * width, [counts[n][k] for n in names], width, label=split)
    axes.set_xticks(positions, names)
    axes.set_xlabel("defect class")
    axes.set_ylabel("defects")
    axes.set_title(f"{circuit.name}: {circuit.description}")
    axes.legend(title="detected by")
    figure.tight_layout()
    figure.savefig(path)
    return True


def main() -> int:
    parser = argparse.ArgumentParser(
        description=__doc__.split("\n\n")[0],
        epilog="examples:\n  kerbitsim -- voltage_vs_current.py --circuit 16 examples/c17.tst",
        formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--circuit", type=int, required=True, help="the circuit number")
    parser.add_argument("--device", help="the board's logical name (default: the first free)")
    parser.add_argument("--output", default="voltage-vs-current.png",
                        help="the picture to write (default: %(default)s)")
    parser.add_argument("--table", action="store_true", help="print a table, draw nothing")
    parser.add_argument("vectors", help="the TST file of test vectors (it is only read)")
    options = parser.parse_args()

    try:
        circuit = kerbit.circuit(options.circuit)
        vectors = kerbit.read_tst(options.vectors, circuit)
        with kerbit.open(options.device) as board:
            voltage = board.test_defects(circuit, vectors)
            current = board.test_defects(circuit, vectors, bicm=True)
    except (IndexError, kerbit.TstError, kerbit.KerbitError) as error:
        print(f"voltage_vs_current.py: {error}", file=sys.stderr)
        return 1
    counts = splits(voltage, current)
    if not options.table and draw(circuit, counts, options.output):
        print(f"voltage_vs_current.py: wrote {options.output}")
    else:
        print_table(circuit, counts)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except KeyboardInterrupt:
        sys.exit(130)
