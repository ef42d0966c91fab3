#!/usr/bin/python3
"""List the defects a defect-testing run did not detect, by name.

Reads a result file that kerbittest wrote after defect testing and prints, for each tested
cell that no vector detected, its cell number, defect class and defect name.

Examples:
    kerbitsim -- kerbittest -circuit 16 -all_defects -tst c17-result.tst examples/c17.tst
    escaped_defects.py --circuit 16 c17-result.tst
    escaped_defects.py --circuit 11 --saf na2-result.tst
"""

import argparse
import sys

import kerbit

def main() -> int:
    parser = argparse.ArgumentParser(
        description=__doc__.split("\n\n")[0],
        epilog="examples:\n  escaped_defects.py --circuit 16 c17-result.tst",
        formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--circuit", type=int, required=True, help="the circuit number of the run")
    parser.add_argument("--saf", action="store_true",
                        help="the run tested the stuck-at cells only (-saf_defects)")
    parser.add_argument("result", help="the TST file defect testing wrote")
    options = parser.parse_args()

    try:
        circuit = kerbit.circuit(options.circuit)
        result = kerbit.read_tst(options.result, circuit)
    except (IndexError, kerbit.TstError) as error:
        print(f"escaped_defects.py: {options.result}: {error}", file=sys.stderr)
        return 1
    tested = circuit.selected_cells(kerbit.SAF_DEFECTS if options.saf else kerbit.ALL_DEFECTS)
    if result.fault_marks is None or len(tested) != result.fault_count:
        print(f"escaped_defects.py: {options.result}: {result.fault_count} tested defects in "
              f"the file, {len(tested)} for circuit {circuit.index}"
              f"{' with --saf' if options.saf else ''}", file=sys.stderr)
        return 1

    escaped = [cell for cell, detected in zip(tested, result.fault_marks) if not detected]
    print(f"{circuit.name} ({circuit.description}): {len(escaped)} of {len(tested)} defects "
          f"escaped {result.vector_count} vectors")
    for cell in escaped:
        print(f"{cell.index:3d}  {cell.defect_class_name:<8s}  {cell.name}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
