"""kerbitreport --compare and --campaign on real runs, their tables recomputed here from the
result files; and the prediction table's first differing vector."""

import csv
import json
import os
import subprocess
import unittest
from concurrent.futures import ThreadPoolExecutor

import harness
import reports

C17 = os.path.join(reports.EXAMPLES, "c17.tst")
THRESHOLDS = ("1e-7", "1e-5", "1e-3")


def run_on_board(circuit, vectors, target, *, bicm, sim_args=()):
    args = list(sim_args) + ["--", reports.KERBITTEST, "-quiet", "-circuit", str(circuit),
                             "-all_defects", "-tst", target]
    if bicm:
        args.insert(len(sim_args) + 5, "-bicm")
    result = harness.run(reports.KERBITSIM, args + [vectors], timeout=120)
    if result.status != 0:
        raise AssertionError(result.describe())


def per_defect(path):
    """Per fault-table column: (detected, vectors detecting, first vector from 1)."""
    table = reports.read_results(path)["table"]
    columns = len(table[0]) if table else 0
    out = []
    for d in range(columns):
        hits = [v for v, row in enumerate(table) if row[d] == "1"]
        out.append((bool(hits), len(hits), hits[0] + 1 if hits else None))
    return out


class CompareThresholds(harness.BinaryTestCase):
    """Circuit 17 (opens) by current at three monitor thresholds: a threshold sweep."""

    @classmethod
    def setUpClass(cls):
        cls.folder = harness.Folder("report-compare-")
        cls.files = {t: cls.folder.path(f"i-{t}.tst") for t in THRESHOLDS}
        with ThreadPoolExecutor(3) as pool:
            list(pool.map(lambda t: run_on_board(17, C17, cls.files[t], bicm=True, sim_args=(
                "--param", f"currentThreshold={t}")), THRESHOLDS))
        cls.out = cls.folder.path("cmp")
        cls.result = reports.report(["--circuit", "17", "--method", "current", "--compare"] +
                                    [f"{t}={cls.files[t]}" for t in THRESHOLDS] +
                                    ["--output", cls.out])
        with open(os.path.join(cls.out, "comparison.json")) as file:
            cls.data = json.load(file)

    def test_writes_the_page_last_and_names_it(self):
        self.assertResult(self.result, stdout=self.out + "/index.html\n", stderr="", status=0)
        self.assertEqual(sorted(os.listdir(self.out)),
                         ["comparison.csv", "comparison.json", "index.html"])

    def test_per_defect_table_is_what_the_files_say(self):
        cells = reports.listing(17, saf=False)
        expected = []
        for t in THRESHOLDS:
            for (cell, name), (hit, count, first) in zip(cells, per_defect(self.files[t])):
                expected.append({"label": t, "cell": str(cell), "name": name,
                                 "class": reports.defect_class(17, name),
                                 "detected": "1" if hit else "0", "vectors": str(count),
                                 "first": str(first) if first else ""})
        self.assertEqual(reports.read_csv(os.path.join(self.out, "comparison.csv")), expected)

    def test_venn_and_differing_defects_are_recomputed(self):
        cells = [cell for cell, _ in reports.listing(17, saf=False)]
        hits = [[hit for hit, _, _ in per_defect(self.files[t])] for t in THRESHOLDS]
        regions = [0] * 8
        differing = []
        for d, cell in enumerate(cells):
            mask = sum(1 << r for r in range(3) if hits[r][d])
            regions[mask] += 1
            if 0 < mask < 7:
                differing.append(cell)
        self.assertTrue(differing)  # thresholds apart by factors of 2 part some defects
        self.assertEqual(self.data["venn"], regions)
        self.assertEqual(self.data["differing"], differing)
        page = self.folder.read("cmp/index.html").decode()
        self.assertEqual(page.count('<tr class="differing">'), len(differing))
        self.assertEqual(page.count("<circle "), 3)

    def test_numeric_labels_give_the_sweep_with_reference_failures(self):
        for run, t in zip(self.data["runs"], THRESHOLDS):
            outputs = [v[5:] for v in reports.read_results(self.files[t])["vectors"]]
            self.assertEqual(run["value"], float(t))
            self.assertEqual(run["referenceFailures"],
                             sum(not o.endswith(("1", "H")) for o in outputs))
        page = self.folder.read("cmp/index.html").decode()
        self.assertIn('<section id="sweep">', page)
        self.assertIn("reference cell failing (% of vectors)", page)

    def test_too_few_runs_are_bad_usage(self):
        result = reports.report(["--circuit", "17", "--compare", "a=" + self.files["1e-5"]])
        self.assertEqual(result.status, 2)


class Campaign(harness.BinaryTestCase):
    """Two chips of a campaign folder (one nominal, one drawn with variation and weak bridges),
    circuit 16 by both methods, one job of the second chip not finished."""

    @classmethod
    def setUpClass(cls):
        cls.folder = harness.Folder("report campaign ")  # a blank in the path on purpose
        root = cls.folder.root
        cls.chips = {"chipA": [], "chipB": ["--variation", "0.3", "--seed", "7", "--param",
                                            "bridgeResistance=100000"]}
        lines = ["# kerbitsweep chips 1"]
        for name, sim_args in cls.chips.items():
            os.mkdir(os.path.join(root, name))
            board = subprocess.run([reports.KERBITSIM] + sim_args +
                                   ["--", "sh", "-c", "echo $KERBITSIM_BOARD_0"],
                                   capture_output=True, check=True).stdout.decode().strip()
            lines.append(f"{name} /dev/kerbit0 {board}")
        with open(os.path.join(root, "chips"), "w") as file:
            file.write("\n".join(lines) + "\n")
        with open(os.path.join(root, "campaign"), "w") as file:
            file.write("circuits 16\nmode per-chip\n")
        with open(os.path.join(root, "plan"), "w") as file:
            file.write("c16-voltage-all\nc16-current-all\n")
        jobs = [(name, job) for name in cls.chips for job in ("c16-voltage-all",
                                                              "c16-current-all")]
        with ThreadPoolExecutor(4) as pool:
            list(pool.map(lambda j: run_on_board(
                16, C17, os.path.join(root, j[0], j[1] + ".tst"), bicm="current" in j[1],
                sim_args=cls.chips[j[0]]), jobs))
        cls.done = jobs[:3]  # chipB's current job did not finish
        with open(os.path.join(root, "journal"), "w") as file:
            file.write("".join(f"done {chip} {job} 1.000\n" for chip, job in cls.done))
            file.write("done chipB c16-curr")  # a line being written when the sweep stopped
        cls.result = reports.report(["--campaign", root])
        cls.out = os.path.join(root, "reports")

    def test_writes_every_chips_report_and_the_campaign_page(self):
        self.assertResult(self.result, stdout=self.out + "/index.html\n", stderr="", status=0)
        self.assertEqual(sorted(os.listdir(self.out)),
                         ["chipA", "chipB", "detections.csv", "index.html"])
        for chip in self.chips:
            self.assertTrue(os.path.exists(os.path.join(self.out, chip, "c16", "report.html")))
        self.assertFalse(os.path.exists(os.path.join(self.out, "chipB", "c16",
                                                     "subset-current.tst")))

    def test_detections_csv_is_what_the_files_say(self):
        cells = reports.listing(16, saf=False)
        expected = []
        for chip, job in self.done:
            method = job.split("-")[1]
            path = os.path.join(self.folder.root, chip, job + ".tst")
            for (cell, name), (hit, count, first) in zip(cells, per_defect(path)):
                expected.append({"chip": chip, "circuit": "16", "cell": str(cell),
                                 "name": name, "class": reports.defect_class(16, name),
                                 "method": method, "detected": "1" if hit else "0",
                                 "vectors_detecting": str(count),
                                 "first_vector": str(first) if first else ""})
        rows = reports.read_csv(os.path.join(self.out, "detections.csv"))
        key = lambda r: (r["chip"], r["method"], int(r["cell"]))
        self.assertEqual(sorted(rows, key=key), sorted(expected, key=key))

    def test_coverage_per_chip_and_differing_defects(self):
        rows = reports.read_csv(os.path.join(self.out, "detections.csv"))
        page = self.folder.read("reports/index.html").decode()
        for chip in self.chips:
            for method in ("voltage", "current"):
                mine = [r for r in rows if r["chip"] == chip and r["method"] == method]
                text = (f"{sum(r['detected'] == '1' for r in mine)} / {len(mine)}"
                        if mine else "absent")
                section = page.split(f"<tr class=\"chip-coverage\"><th>{chip}</th>")[1]
                self.assertIn(text, section.split("</tr>")[0])
        by_defect = {}
        for r in rows:
            by_defect.setdefault((r["method"], r["cell"]), set()).add(r["detected"])
        differing = [k for k, v in by_defect.items() if v == {"0", "1"}]
        self.assertTrue(differing)  # the drawn chip differs from the nominal one somewhere
        self.assertEqual(page.count('<tr class="differs">'), len(differing))
        self.assertEqual(page.count('class="lot '), 63 * len(self.chips))
        self.assertIn("Not complete:", page)

    def test_each_chip_is_replayed_on_its_own_draw(self):
        with open(os.path.join(self.out, "chipB", "c16", "report.json")) as file:
            data = json.load(file)
        self.assertIn("bridgeResistance=100000; chip 0 of variation 0.3, seed 7",
                      data["subsets"][0]["model"])
        self.assertTrue(all(s["confirmedOnModel"] for s in data["subsets"]))


class FirstDifferingVector(harness.BinaryTestCase):
    def test_the_column_names_the_first_vector_where_prediction_and_file_part(self):
        folder = harness.Folder("report-differs-")
        voltage = folder.path("v.tst")
        run_on_board(16, C17, voltage, bicm=False)
        result = reports.report(["--circuit", "16", "--voltage", voltage, "--predict",
                                 "--param", "bridgeResistance=100000", "--output",
                                 folder.path("out"), "--quiet"])
        self.assertResult(result, stderr="", status=0)
        observed = reports.read_results(voltage)["vectors"]
        rows = [r for r in reports.read_csv(folder.path("out/defects.csv"))
                if r["prediction_agrees"] == "0"]
        self.assertTrue(rows)
        page = folder.read("out/report.html").decode()
        lines = {l.split("</td>")[0][4:]: l for l in page.split('<tr class="disagreement">')[1:]}
        for row in rows:
            with self.subTest(defect=row["name"]):
                # Before the earlier of the two first detections both say "not detected"; at
                # it they part, unless both first detect at the same vector.
                firsts = {int(f) if f else 10 ** 9
                          for f in (row["voltage_first"], row["predicted_voltage_first"])}
                cells = lines[row["name"]].split("<td")
                number = int(cells[6].split(">")[1].split(" ")[0])
                if len(firsts) == 2:
                    self.assertEqual(number, min(firsts))
                else:
                    self.assertGreater(number, min(firsts))
                self.assertIn(f'(<span class="mono">{observed[number - 1][:5]}</span>)',
                              lines[row["name"]])


if __name__ == "__main__":
    unittest.main()
