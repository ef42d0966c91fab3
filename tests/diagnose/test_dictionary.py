"""kerbitdiagnose's dictionary end to end: every cell of circuits 11, 12, 15 and 16 found with
exhaustive vectors, and adaptive diagnosis on circuit 17. Run in the unsanitized builds only:
under the sanitizers the same solver would run for minutes, and the unit tests cover it there."""

import concurrent.futures
import os
import shlex
import unittest

import harness
from diagnosis import (INPUTS, KERBITDIAGNOSE, KERBITSIM, KERBITTEST, board_run, cell_names,
                       defect_testing, diagnose, diagnose_json, exhaustive, first_class,
                       first_class_cells)

# Inputs and outputs of every circuit, in catalogue order.
SHAPES = [(4, 1)] * 7 + [(3, 1)] * 2 + [(2, 1)] * 5 + [(1, 1), (4, 2), (5, 2), (5, 2)]


class TrueDefectIsFound(unittest.TestCase):
    def test_every_cell_with_exhaustive_vectors_by_voltage_and_current(self):
        folder = harness.Folder("diagnose-true-")
        for circuit in (11, 12, 15, 16):
            voltage, current = defect_testing(folder, circuit, exhaustive(INPUTS[circuit]))
            report = diagnose_json(["--circuit", str(circuit), "--all-cells",
                                    "--voltage", voltage, "--current", current])
            self.assertEqual([cell["cell"] for cell in report["cells"]],
                             list(range(1, len(cell_names(circuit)) + 1)))
            for cell in report["cells"]:
                with self.subTest(circuit=circuit, cell=cell["cell"]):
                    self.assertEqual(cell["disagreements"], 0)
                    self.assertTrue(cell["ownDefectFirst"])
            # One cell as a single diagnosis says the same.
            single = diagnose_json(["--circuit", str(circuit), "--cell", "1",
                                    "--voltage", voltage, "--current", current])
            self.assertEqual(first_class(single), report["cells"][0]["firstClass"])
            self.assertIn(1, first_class_cells(single))


class AdaptiveDiagnosisNarrows(unittest.TestCase):
    SUBSET = os.path.join(os.path.dirname(__file__), "c17-subset8.tst")

    def test_next_vectors_shrink_the_first_class_of_circuit_17(self):
        # The 8-vector subset kerbitreport found for circuit 17 by voltage (c17-subset8.tst).
        with open(self.SUBSET) as subset:
            start = [line.strip()[:5] for line in subset if line.strip()[:1] in ("0", "1")]
        self.assertEqual(len(start), 8)
        folder = harness.Folder("diagnose-next-")
        voltage, current = defect_testing(folder, 17, start)
        # Cells whose first class under the subset holds several candidates, taken in turn
        # until three of them have been narrowed.
        overview = diagnose_json(["-c", "17", "--all-cells", "--voltage", voltage,
                                  "--current", current])
        wide = [cell["cell"] for cell in overview["cells"] if len(cell["firstClass"]) > 1]
        narrowed_cells, confirmed_cells = 0, 0
        for cell in wide:
            if narrowed_cells == 3:
                break
            with self.subTest(cell=cell):
                files = ["--voltage", voltage, "--current", current]
                report = diagnose_json(["-c", "17", "-k", str(cell), *files])
                size = len(first_class(report))
                narrowed = False
                for round_ in range(6):
                    if size == 1:
                        break
                    target = folder.path(f"next-{cell}-{round_}.tst")
                    result = diagnose(["-c", "17", "-k", str(cell), *files, "--next", "6",
                                       "-o", target])
                    self.assertEqual(result.status, 0, result.describe())
                    if not os.path.exists(target):
                        self.assertIn(b"no vector tells the first class apart", result.stderr)
                        break
                    with open(target) as chosen:
                        vectors = [line.strip() for line in chosen
                                   if line.strip()[:1] in ("0", "1")]
                    self.assertLessEqual(len(vectors), 6)
                    table = board_run(folder, f"table-{cell}-{round_}.tst", vectors, 17,
                                      ["-single_defect", str(cell), "-table"])
                    files += ["--table", table]
                    report = diagnose_json(["-c", "17", "-k", str(cell), *files])
                    self.assertTrue(report["explained"])
                    self.assertLess(len(first_class(report)), size)
                    size = len(first_class(report))
                    narrowed = True
                narrowed_cells += narrowed
                self.assertIn(cell, first_class_cells(report))
                if size > 1 and confirmed_cells < 2:
                    # What is left, no ordered pair of vectors tells apart.
                    confirmed_cells += 1
                    pairs = [a + b for a in exhaustive(5) for b in exhaustive(5)]
                    pairs = [vector for pair in pairs for vector in (pair[:5], pair[5:])]
                    table = board_run(folder, f"pairs-{cell}.tst", pairs, 17,
                                      ["-single_defect", str(cell), "-table"])
                    confirmed = diagnose_json(["-c", "17", "-k", str(cell), *files,
                                               "--table", table])
                    self.assertEqual(len(first_class(confirmed)), size)
        self.assertEqual(narrowed_cells, 3)


class MysteryBoardIsGradedRight(unittest.TestCase):
    def test_every_cell_diagnosed_with_exhaustive_vectors_grades_right(self):
        folder = harness.Folder("mystery-every-")
        key, board = folder.path("key.csv"), folder.path("board.board")
        result = harness.run(KERBITSIM, ["--mystery", "21", "--mystery-key", key,
                                         "--mystery-export", "2", board])
        self.assertEqual(result.status, 0, result.describe())
        sim = ["--board-file", board]

        def first_defects(circuit):
            inputs, outputs = SHAPES[circuit]
            vectors = exhaustive(inputs)
            current = board_run(folder, f"i{circuit}.tst", vectors, circuit,
                                ["-all_defects", "-bicm"], sim)
            if outputs == 1:
                voltage = board_run(folder, f"v{circuit}.tst", vectors, circuit,
                                    ["-all_defects"], sim)
                observed = ["-V", voltage]
            else:
                # Fault marks do not say which output differs: the outputs themselves, from a
                # truth table of each cell, each on a fresh board.
                cells = len(cell_names(circuit))
                paths = [folder.write(f"t{circuit}-{cell}.tst", harness.tst_text(vectors))
                         for cell in range(1, cells + 1)]
                # Quoted: the checkout may live in a folder with blanks.
                script = "; ".join(f"{shlex.quote(KERBITTEST)} -circuit {circuit} "
                                   f"-single_defect {cell} -table -quiet {shlex.quote(path)} "
                                   ">/dev/null || exit 1"
                                   for cell, path in zip(range(1, cells + 1), paths))
                run = harness.run(KERBITSIM, [*sim, "--", "sh", "-c", script], timeout=300)
                self.assertEqual(run.status, 0, run.describe())
                observed = ["--tables", folder.path(f"t{circuit}-{{cell}}.tst")]
            report = harness.run(KERBITDIAGNOSE, ["-c", str(circuit), "--all-cells", *observed,
                                                  "-I", current, "--csv"], timeout=300)
            self.assertEqual(report.status, 0, report.describe())
            named = {}
            for row in report.stdout.decode().splitlines()[1:]:
                cell, _, _, defect = row.split(",")
                named.setdefault(int(cell), defect)
            return circuit, named

        lines = ["student,board,circuit,cell,defect"]
        with concurrent.futures.ThreadPoolExecutor(4) as pool:
            for circuit, named in pool.map(first_defects, range(18)):
                self.assertEqual(sorted(named), list(range(1, len(cell_names(circuit)) + 1)))
                lines += [f"robot,2,{circuit},{cell},{defect}" for cell, defect in named.items()]
        submission = folder.write("robot.csv", "\n".join(lines) + "\n")
        graded = harness.run(KERBITDIAGNOSE, ["--grade", key, submission, "--csv"], timeout=300)
        self.assertEqual(graded.status, 0, graded.describe())
        verdicts = [row.split(",")[5] for row in graded.stdout.decode().splitlines()[1:]]
        self.assertEqual(len(verdicts), 546)
        self.assertEqual(set(verdicts), {"right"})


if __name__ == "__main__":
    unittest.main()
