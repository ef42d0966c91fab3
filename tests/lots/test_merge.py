"""kerbitreport --campaign LOT over a folder of task folders: the lot as one, every figure
recomputed here from the result files and analog traces, and the merge's refusals."""

import math
import os
import shutil
import unittest

import harness
import lots

KERBITREPORT = harness.binary("KERBITREPORT")

CIRCUITS = (11, 17)
TASKS = ((0, 4), (4, 3))  # (first chip, chips): chips 0 to 6 of lot 7


class MergeTest(harness.BinaryTestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = harness.Folder(prefix="lot-merge-")
        cls.lot = cls.scratch.path("lot")
        os.makedirs(os.path.join(cls.lot, "analog"))
        for task, (first, chips) in enumerate(TASKS):
            lots.make_task(os.path.join(cls.lot, f"task-{task}"), first, chips,
                           circuits=CIRCUITS,
                           trace=os.path.join(cls.lot, "analog", f"task-{task}.1.txt"))
        os.makedirs(os.path.join(cls.lot, "task-2"))  # a task that has not started
        cls.output = cls.scratch.path("report")
        cls.result = harness.run(KERBITREPORT, ["--campaign", cls.lot, "--output", cls.output])

    @classmethod
    def tearDownClass(cls):
        del cls.scratch

    def setUp(self):
        self.assertResult(self.result, status=0, stderr="",
                          stdout=f"{self.output}/index.html\n")

    def chips(self):
        """(task, chip folder, chip number, node) of every chip of the lot."""
        found = []
        for task, (first, count) in enumerate(TASKS):
            for node in range(count):
                found.append((task, f"kerbit{node}", first + node, node))
        return found

    def result_path(self, task, name, circuit, method):
        return os.path.join(self.lot, f"task-{task}", name, f"c{circuit:02d}-{method}-all.tst")

    def test_each_defects_share_of_chips_and_its_wilson_interval(self):
        rows = lots.csv_rows(os.path.join(self.output, "lot-defects.csv"))
        self.assertTrue(rows)
        for circuit in CIRCUITS:
            for method in ("voltage", "current"):
                mine = [r for r in rows if int(r["circuit"]) == circuit and r["method"] == method]
                marks = [lots.detections(self.result_path(t, n, circuit, method))
                         for t, n, _, _ in self.chips()]
                self.assertEqual(len(mine), len(marks[0]), (circuit, method))
                self.assertEqual([int(r["cell"]) for r in mine],
                                 sorted(int(r["cell"]) for r in mine))
                for column, row in enumerate(mine):
                    k = sum(m[column] for m in marks)
                    n = len(marks)
                    low, high = lots.wilson(k, n)
                    with self.subTest(circuit=circuit, method=method, cell=row["cell"]):
                        self.assertEqual((int(row["chips"]), int(row["detecting"])), (n, k))
                        self.assertAlmostEqual(float(row["share"]), k / n, places=6)
                        self.assertAlmostEqual(float(row["wilson_low"]), low, places=6)
                        self.assertAlmostEqual(float(row["wilson_high"]), high, places=6)
        # Variation makes some defects differ between chips: the lot is more than one chip.
        self.assertTrue(any(0 < int(r["detecting"]) < int(r["chips"]) for r in rows))

    def test_each_chips_coverage_by_its_number(self):
        rows = lots.csv_rows(os.path.join(self.output, "lot-chips.csv"))
        expected = []
        for task, name, number, _ in self.chips():
            for circuit in CIRCUITS:
                for method in ("voltage", "current"):
                    marks = lots.detections(self.result_path(task, name, circuit, method))
                    expected.append((str(number), f"task-{task}", name, str(circuit), "all",
                                     method, str(len(marks)), str(sum(marks))))
        self.assertEqual([tuple(r.values()) for r in rows], expected)

    def test_the_threshold_curves_from_the_traces(self):
        rows = lots.csv_rows(os.path.join(self.output, "threshold.csv"))
        classes = {}
        for r in lots.csv_rows(os.path.join(self.output, "lot-defects.csv")):
            classes[(int(r["circuit"]), int(r["cell"]))] = r["class"]
        largest = {}
        for task in range(len(TASKS)):
            trace = os.path.join(self.lot, "analog", f"task-{task}.1.txt")
            for (node, circuit, cell), current in lots.trace_largest([trace]).items():
                largest[(task, node, circuit, cell)] = current
        per_class = {"reference": [], "stuck-at": [], "short": [], "open": []}
        for (_, _, circuit, cell), current in largest.items():
            per_class[classes.get((circuit, cell), "reference")].append(current)
        # Every cell of every chip once: each circuit's reference cell and its defects.
        self.assertEqual(len(per_class["reference"]), len(CIRCUITS) * len(self.chips()))
        self.assertEqual(len(rows), 97)
        for row in rows:
            t = float(row["threshold_A"])
            failing = {c: sum(1 for i in v if i >= t) for c, v in per_class.items()}
            for c, values in per_class.items():
                self.assertEqual(int(row[f"{c}_cells"]), len(values), c)
                self.assertEqual(int(row[f"{c}_failing"]), failing[c], (c, t))
            defective = sum(len(per_class[c]) for c in ("stuck-at", "short", "open"))
            escapes = defective - sum(failing[c] for c in ("stuck-at", "short", "open"))
            self.assertEqual(int(row["escapes"]), escapes, t)
            self.assertAlmostEqual(float(row["escape_share"]), escapes / defective, places=6)
            self.assertEqual(int(row["overkill"]), failing["reference"], t)
        # The trade-off is there: escapes grow and overkill falls with the threshold.
        escapes = [int(r["escapes"]) for r in rows]
        overkill = [int(r["overkill"]) for r in rows]
        self.assertEqual(escapes, sorted(escapes))
        self.assertEqual(overkill, sorted(overkill, reverse=True))
        self.assertLess(escapes[0], escapes[-1])
        self.assertGreater(overkill[0], overkill[-1])

    def test_the_page_names_the_lot(self):
        page = self.scratch.read("report/index.html").decode()
        self.assertIn("model netlist, variation 0.1, seed 7", page)
        self.assertIn("7 chips (numbers 0 to 6) in 3 task folders, 2 of them complete", page)
        self.assertIn("<strong>Not complete:</strong> task-2", page)
        self.assertIn("Escapes and overkill against the threshold", page)

    def refused(self, change):
        """A copy of the lot, changed, is refused and nothing is written."""
        folder = harness.Folder(prefix="lot-refused-")
        lot = folder.path("lot")
        shutil.copytree(self.lot, lot, symlinks=True)
        change(lot)
        result = harness.run(KERBITREPORT, ["--campaign", lot, "--output", folder.path("out")])
        self.assertEqual(result.status, 1, result.describe())
        self.assertEqual(result.stdout, b"")
        self.assertFalse(os.path.exists(folder.path("out")))
        return result.stderr.decode().replace(lot, "LOT")

    def chips_file(self, lot, task, first, seed=7):
        lines = ["# kerbitsweep chips 1"]
        for node in range(TASKS[task][1]):
            lines.append(f"kerbit{node} /dev/kerbit{node} model=netlist variation=0.1 "
                         f"seed={seed} chip={first + node}")
        with open(os.path.join(lot, f"task-{task}", "chips"), "w") as f:
            f.write("\n".join(lines) + "\n")

    def test_two_tasks_claiming_a_chip_are_refused(self):
        message = self.refused(lambda lot: self.chips_file(lot, 1, 2))
        self.assertEqual(message, "kerbitreport: chip 2 of the lot 'LOT' is claimed twice: by "
                                  "'task-0/kerbit2' and by 'task-1/kerbit0'\n")

    def test_a_task_of_another_lot_seed_is_refused(self):
        message = self.refused(lambda lot: self.chips_file(lot, 1, 4, seed=8))
        self.assertEqual(message, (
            "kerbitreport: 'LOT/task-1' is a task of another lot seed: its chip 'kerbit0' is of "
            "model netlist, variation 0.1, seed 8, 'LOT/task-0' of model netlist, "
            "variation 0.1, seed 7\n"))

    def test_a_trace_line_that_is_not_one_is_refused(self):
        trace = os.path.join("analog", "task-0.1.txt")

        def spoil(lot):
            with open(os.path.join(lot, trace), "a") as f:
                f.write("node 0 block 0x00 column 1 row 2 circuit 11 cell 99 input 0x00\n")
        with open(os.path.join(self.lot, trace)) as f:
            lines = sum(1 for _ in f)
        self.assertEqual(self.refused(spoil), f"kerbitreport: LOT/{trace}:{lines + 1}: not a "
                                              "line of an analog trace (kerbitsim "
                                              "--trace-analog)\n")

    def test_a_trace_cut_short_by_a_killed_task_counts_its_whole_lines(self):
        folder = harness.Folder(prefix="lot-cut-")
        lot = folder.path("lot")
        shutil.copytree(self.lot, lot)
        with open(os.path.join(lot, "analog", "task-1.1.txt"), "a") as f:
            f.write("node 0 block 0x00 column 1 row 2 circuit 11 cell 3 input 0x00 answer 0x0")
        result = harness.run(KERBITREPORT, ["--campaign", lot, "--output", folder.path("out"),
                                            "--quiet"])
        self.assertResult(result, status=0, stdout="", stderr="")
        self.assertEqual(folder.read("out/threshold.csv"),
                         self.scratch.read("report/threshold.csv"))

    def test_a_result_file_that_is_a_link_is_refused(self):
        def link(lot):
            path = os.path.join(lot, "task-1", "kerbit0", "c11-voltage-all.tst")
            os.remove(path)
            os.symlink(os.path.join(lot, "task-0", "kerbit0", "c11-voltage-all.tst"), path)
        self.assertIn("is not a regular file (a link or a folder)", self.refused(link))


if __name__ == "__main__":
    unittest.main()
