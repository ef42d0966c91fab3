"""kerbitreport end to end: on the results of real kerbittest runs on virtual boards, and on
the files it must refuse."""

import json
import os
import signal
import subprocess
import time
import unittest

import harness
import reports
from runs.runs import cell_address

C17 = os.path.join(reports.EXAMPLES, "c17.tst")


class ReportOfRuns(harness.BinaryTestCase):
    """Circuit 16 (C17 with shorts) by voltage and by current, then its report."""

    @classmethod
    def setUpClass(cls):
        cls.folder = harness.Folder("report-")
        cls.voltage = cls.folder.path("voltage.tst")
        cls.current = cls.folder.path("current.tst")
        reports.defect_run(16, C17, cls.voltage, bicm=False)
        reports.defect_run(16, C17, cls.current, bicm=True)
        cls.output = cls.folder.path("out")
        cls.result = reports.report(["--circuit", "16", "--voltage", cls.voltage,
                                     "--current", cls.current, "--output", cls.output])

    def test_prints_the_page_and_writes_every_file(self):
        self.assertResult(self.result, stdout=self.output + "/report.html\n", stderr="",
                          status=0)
        self.assertEqual(sorted(os.listdir(self.output)),
                         ["defects.csv", "matrix.csv", "report.html", "report.json",
                          "subset-both.tst", "subset-current.tst", "subset-voltage.tst",
                          "vectors.csv"])

    def test_defects_csv_is_what_the_files_and_the_listing_say(self):
        files = {"voltage": reports.read_results(self.voltage),
                 "current": reports.read_results(self.current)}
        expected = []
        for column, (cell, name) in enumerate(reports.listing(16, saf=False)):
            block, chip_column, row = cell_address(16, cell)
            fields = {"cell": str(cell), "name": name, "class": reports.defect_class(16, name),
                      "block": str(block), "column": str(chip_column), "row": str(row),
                      "fault_column": str(column)}
            for method, read in files.items():
                hits = [v for v, marks in enumerate(read["table"]) if marks[column] == "1"]
                fields[f"{method}_detected"] = "1" if hits else "0"
                fields[f"{method}_vectors"] = str(len(hits))
                fields[f"{method}_first"] = str(hits[0] + 1) if hits else ""
            expected.append(fields)
        self.assertEqual(reports.read_csv(os.path.join(self.output, "defects.csv")), expected)

    def test_vectors_csv_counts_detections_and_new_ones(self):
        read = reports.read_results(self.voltage)
        rows = reports.read_csv(os.path.join(self.output, "vectors.csv"))
        self.assertEqual(len(rows), 32)
        seen = set()
        for number, (vector, marks) in enumerate(zip(read["vectors"], read["table"])):
            hits = {d for d, mark in enumerate(marks) if mark == "1"}
            self.assertEqual(rows[number]["inputs"], vector[:5])
            self.assertEqual(int(rows[number]["voltage_detects"]), len(hits))
            self.assertEqual(int(rows[number]["voltage_new"]), len(hits - seen))
            seen |= hits

    def test_json_summary_matches_the_tables(self):
        with open(os.path.join(self.output, "report.json")) as file:
            data = json.load(file)
        defects = reports.read_csv(os.path.join(self.output, "defects.csv"))
        by_voltage = sum(row["voltage_detected"] == "1" for row in defects)
        by_current = sum(row["current_detected"] == "1" for row in defects)
        both = sum(row["voltage_detected"] == row["current_detected"] == "1" for row in defects)
        summary = data["summary"]
        self.assertEqual(summary["detected"], {"voltage": by_voltage, "current": by_current})
        self.assertEqual(summary["both"], both)
        self.assertEqual(summary["either"], by_voltage + by_current - both)
        self.assertEqual(data["coverageLines"]["voltage"],
                         reports.read_results(self.voltage)["coverage"])
        self.assertEqual(data["curves"]["either"][-1], summary["either"])

    def test_each_subset_keeps_every_detection_when_run_again(self):
        for method, bicm, path in (("voltage", False, self.voltage),
                                   ("current", True, self.current)):
            with self.subTest(method=method):
                subset = os.path.join(self.output, f"subset-{method}.tst")
                rerun = self.folder.path(f"rerun-{method}.tst")
                reports.defect_run(16, subset, rerun, bicm=bicm)
                full = reports.read_results(path)["table"]
                again = reports.read_results(rerun)["table"]
                detected = lambda table: {d for row in table for d, m in enumerate(row)
                                          if m == "1"}
                self.assertEqual(detected(again), detected(full))
                self.assertLess(len(again), len(full))


@unittest.skipIf(os.environ.get("KERBIT_SANITIZED"),
                 "the transient chip model under the sanitizers takes minutes for circuit 17's "
                 "predictions; the unsanitized build runs this")
class PredictionsOnFreshBoards(harness.BinaryTestCase):
    """On virtual boards just started, the chip model's prediction is what the board did,
    also for the stuck-open cells of circuit 17 that keep their charge between vectors."""

    def test_every_defect_agrees(self):
        folder = harness.Folder("report-predict-")
        voltage, current = folder.path("v.tst"), folder.path("i.tst")
        reports.defect_run(17, C17, voltage, bicm=False)
        reports.defect_run(17, C17, current, bicm=True)
        result = reports.report(["--circuit", "17", "--voltage", voltage, "--current", current,
                                 "--predict", "--output", folder.path("out")])
        self.assertResult(result, stderr="", status=0)
        with open(folder.path("out/report.json")) as file:
            data = json.load(file)
        self.assertTrue(data["predicted"])
        self.assertEqual(data["disagreements"], [])
        defects = reports.read_csv(folder.path("out/defects.csv"))
        self.assertEqual({row["prediction_agrees"] for row in defects}, {"1"})
        self.assertEqual([row["predicted_current_vectors"] for row in defects],
                         [row["current_vectors"] for row in defects])

    def test_a_changed_model_shows_its_differences(self):
        folder = harness.Folder("report-predict-")
        voltage = folder.path("v.tst")
        reports.defect_run(16, C17, voltage, bicm=False)
        result = reports.report(["--circuit", "16", "--voltage", voltage, "--predict",
                                 "--param", "bridgeResistance=100000", "--output",
                                 folder.path("out")])
        self.assertResult(result, stderr="", status=0)
        with open(folder.path("out/report.json")) as file:
            data = json.load(file)
        self.assertNotEqual(data["disagreements"], [])
        page = folder.read("out/report.html").decode()
        self.assertEqual(page.count('<tr class="disagreement">'), len(data["disagreements"]))


class NoDefectsSelected(harness.BinaryTestCase):
    def test_stuck_at_of_an_opens_only_circuit_is_a_report_of_zero_defects(self):
        folder = harness.Folder("report-saf-")
        voltage = folder.path("v.tst")
        reports.defect_run(12, os.path.join(reports.EXAMPLES, "na2.tst"), voltage, bicm=False,
                           saf=True)
        result = reports.report(["--circuit", "12", "--saf", "--voltage", voltage,
                                 "--output", folder.path("out")])
        self.assertResult(result, stderr="", status=0)
        with open(folder.path("out/report.json")) as file:
            data = json.load(file)
        self.assertEqual(data["summary"]["defects"], 0)
        self.assertEqual(reports.read_csv(folder.path("out/defects.csv")), [])


class Refusals(harness.BinaryTestCase):
    """Each mismatch is one line naming the file, and nothing is written."""

    def test_refusals(self):
        folder = harness.Folder("report-refuse-")
        nine = folder.write("nine.tst", reports.synthetic_result(2, 1, 9, 4, seed=1, circuit=11))
        other = folder.write("other.tst", reports.synthetic_result(2, 1, 9, 4, seed=2, circuit=11))
        out = folder.path("out")
        # NA2's file offered as NO2's: the reference outputs contradict NOR.
        nand = folder.write("nand.tst", reports.synthetic_result(2, 1, 9, 8, seed=3, circuit=11))
        cases = [
            (["--circuit", "13", "--voltage", nand], 1,
             f"kerbitreport: '{nand}': the reference outputs are not circuit 13 NO2's: vector "),
            (["--circuit", "11", "--voltage", nine, "--voltage", other], 2,
             "kerbitreport: option '--voltage' may be given only once\n"
             "Try 'kerbitreport --help' for more information.\n"),
            (["--circuit", "11", "--voltage", nine, "--param", "vdd=4", "--param", "vdd=3"], 2,
             "kerbitreport: --param: 'vdd' given twice\n"
             "Try 'kerbitreport --help' for more information.\n"),
            (["--circuit", "11", "--saf", "--voltage", nine], 1,
             f"kerbitreport: '{nine}': 9 fault table columns, but circuit 11 with --saf tests 6 "
             "defects (without --saf it would fit)\n"),
            (["--circuit", "11", "--voltage", nine, "--current", other], 1,
             f"kerbitreport: '{nine}' and '{other}' hold different vectors: "),
            (["--circuit", "11", "--voltage", folder.path("none.tst")], 1,
             f"kerbitreport: cannot open '{folder.path('none.tst')}': No such file or "
             "directory\n"),
            (["--circuit", "18", "--voltage", nine], 2,
             "kerbitreport: --circuit: '18' names no circuit (0 to 17)\n"
             "Try 'kerbitreport --help' for more information.\n"),
            (["--voltage", nine], 2,
             "kerbitreport: --circuit is required\n"
             "Try 'kerbitreport --help' for more information.\n"),
        ]
        for args, status, message in cases:
            with self.subTest(args=args):
                result = reports.report(args + ["--output", out])
                self.assertEqual(result.status, status)
                self.assertEqual(result.stdout, b"")
                self.assertTrue(result.stderr.decode().startswith(message), result.stderr)
                self.assertEqual(result.stderr.count(b"\n"), 2 if status == 2 else 1)
                self.assertFalse(os.path.exists(out))
                self.assertEqual([n for n in os.listdir(folder.root) if n.startswith(".")], [])

    def test_the_fitting_circuit_is_named(self):
        folder = harness.Folder("report-fits-")
        nand = folder.write("nand.tst", reports.synthetic_result(2, 1, 9, 8, seed=3, circuit=11))
        result = reports.report(["--circuit", "13", "--voltage", nand, "--output",
                                 folder.path("out")])
        self.assertEqual(result.status, 1)
        self.assertTrue(result.stderr.decode().endswith(
            "; the function of circuit 11 NA2, 12 NA2 fits\n"), result.stderr)


def earlier_report(folder: harness.Folder) -> tuple:
    """A report of circuit 11 by both methods in folder/out, and its files."""
    voltage = folder.write("v.tst", reports.synthetic_result(2, 1, 9, 6, seed=4, circuit=11))
    with open(voltage) as file:
        current = folder.write("i.tst", file.read())
    out = folder.path("out")
    result = reports.report(["--circuit", "11", "--voltage", voltage, "--current", current,
                             "--output", out, "--quiet"])
    if result.status != 0:
        raise AssertionError(result.describe())
    return voltage, current, out


def tree(root: str) -> dict:
    files = {}
    for parent, _, names in os.walk(root):
        for name in names:
            path = os.path.join(parent, name)
            with open(path, "rb") as file:
                files[os.path.relpath(path, root)] = file.read()
    return files


class OutputSetWholeOrNotAtAll(harness.BinaryTestCase):
    """A failure leaves the earlier report byte for byte; success replaces it whole."""

    def test_failures_leave_the_earlier_report_as_it_was(self):
        def file_size_limit():
            import resource
            resource.setrlimit(resource.RLIMIT_FSIZE, (2000, 2000))

        cases = [
            ("a size limit", file_size_limit, None),
            ("the page's name taken by a folder", None, "report.html"),
            ("a subset's name taken by a folder", None, "subset-voltage.tst"),
        ]
        for name, limit, blocker in cases:
            with self.subTest(name):
                folder = harness.Folder("report-whole-")
                voltage, current, out = earlier_report(folder)
                if blocker:
                    os.remove(os.path.join(out, blocker))
                    os.mkdir(os.path.join(out, blocker))
                before = tree(out)
                # A bigger report, so that the limit strikes while writing.
                bigger = folder.write("big.tst", reports.synthetic_result(2, 1, 9, 400, seed=5,
                                                                          circuit=11))
                result = reports.report(["--circuit", "11", "--voltage", bigger, "--output",
                                         out], preexec_fn=limit)
                self.assertEqual(result.status, 1, result.describe())
                self.assertEqual(result.stdout, b"")
                self.assertTrue(result.stderr.startswith(b"kerbitreport: cannot "),
                                result.stderr)
                self.assertEqual(tree(out), before)
                self.assertEqual([n for n in os.listdir(folder.root) if n.startswith(".")], [])

    def test_an_output_folder_holding_an_input_is_refused(self):
        folder = harness.Folder("report-holds-")
        voltage, current, out = earlier_report(folder)
        kept = os.path.join(out, "measured.tst")
        with open(voltage, "rb") as file:
            measured = file.read()
        with open(kept, "wb") as file:
            file.write(measured)
        before = tree(out)
        for output in (out, folder.root):
            with self.subTest(output=output):
                result = reports.report(["--circuit", "11", "--voltage", kept, "--output",
                                         output])
                self.assertEqual(result.status, 1)
                self.assertEqual(result.stderr.decode(),
                                 f"kerbitreport: the output folder '{output}' holds the input "
                                 f"'{kept}'; give another --output\n")
                self.assertEqual(tree(out), before)

    def test_subset_files_of_methods_not_in_the_run_go_with_the_move(self):
        folder = harness.Folder("report-stale-")
        voltage, current, out = earlier_report(folder)
        notes = os.path.join(out, "notes.txt")
        with open(notes, "w") as file:
            file.write("the user's own file stays\n")
        result = reports.report(["--circuit", "11", "--voltage", voltage, "--output", out,
                                 "--quiet"])
        self.assertResult(result, stderr="", status=0)
        self.assertEqual(sorted(os.listdir(out)),
                         ["defects.csv", "matrix.csv", "notes.txt", "report.html",
                          "report.json", "subset-voltage.tst", "vectors.csv"])
        page = folder.read("out/report.html").decode()
        self.assertIn('<p class="removed">', page)
        self.assertIn("<code>subset-current.tst</code>, <code>subset-both.tst</code>", page)
        with open(os.path.join(out, "report.json")) as file:
            self.assertEqual(json.load(file)["removedFiles"],
                             ["subset-current.tst", "subset-both.tst"])

    def test_a_new_report_replaces_a_folder_of_report_files_whole(self):
        folder = harness.Folder("report-swap-")
        voltage, current, out = earlier_report(folder)
        os.chmod(out, 0o750)
        result = reports.report(["--circuit", "11", "--current", current, "--output", out,
                                 "--quiet"])
        self.assertResult(result, stderr="", status=0)
        self.assertEqual(sorted(os.listdir(out)),
                         ["defects.csv", "matrix.csv", "report.html", "report.json",
                          "subset-current.tst", "vectors.csv"])
        self.assertEqual(os.stat(out).st_mode & 0o777, 0o750)
        self.assertEqual([n for n in os.listdir(folder.root) if n.startswith(".")], [])

    def test_missing_parents_of_the_output_are_made(self):
        folder = harness.Folder("report-parents-")
        voltage = folder.write("v.tst", reports.synthetic_result(2, 1, 9, 6, seed=4, circuit=11))
        out = folder.path("a/b/c")
        result = reports.report(["--circuit", "11", "--voltage", voltage, "--output", out])
        self.assertResult(result, stdout=out + "/report.html\n", stderr="", status=0)


class AbsentIsNotZero(harness.BinaryTestCase):
    def test_one_method_leaves_the_other_absent(self):
        folder = harness.Folder("report-absent-")
        voltage = folder.write("v.tst", reports.synthetic_result(2, 1, 9, 6, seed=4, circuit=11))
        result = reports.report(["--circuit", "11", "--voltage", voltage, "--output",
                                 folder.path("out"), "--quiet"])
        self.assertResult(result, stderr="", status=0)
        with open(folder.path("out/report.json")) as file:
            data = json.load(file)
        self.assertIsNone(data["summary"]["both"])
        self.assertIsNone(data["summary"]["split"])
        self.assertIsNone(data["summary"]["detected"]["current"])
        self.assertIsNone(data["files"]["current"])
        self.assertEqual({c["split"] for c in data["classes"] if c["split"] is None}, {None})
        page = folder.read("out/report.html").decode()
        self.assertIn("absent: one method measured", page)
        self.assertNotIn("current only", page.split('id="classes"')[1].split("</section>")[0])

    def test_the_same_file_for_both_methods_is_a_warning(self):
        folder = harness.Folder("report-same-")
        voltage = folder.write("v.tst", reports.synthetic_result(2, 1, 9, 6, seed=4, circuit=11))
        result = reports.report(["--circuit", "11", "--voltage", voltage, "--current", voltage,
                                 "--output", folder.path("out"), "--quiet"])
        message = f"'{voltage}' and '{voltage}' are the same file, given for both methods"
        self.assertResult(result, stderr=f"kerbitreport: warning: {message}\n", status=0)
        self.assertIn("Warning: " + message, folder.read("out/report.html").decode()
                      .replace("&#39;", "'"))


class StatusAndDiagnosis(harness.BinaryTestCase):
    def test_each_undetected_defect_names_its_status_and_diagnosis(self):
        folder = harness.Folder("report diagnose ")
        voltage = folder.write("v.tst", reports.synthetic_result(2, 1, 9, 6, seed=4, circuit=11))
        result = reports.report(["--circuit", "11", "--voltage", voltage, "--output",
                                 folder.path("out"), "--quiet"])
        self.assertResult(result, stderr="", status=0)
        data = json.loads(folder.read("out/report.json"))
        page = folder.read("out/report.html").decode()
        undetected = [d for d in data["defects"] if not d["observed"]["voltage"]["detected"]]
        self.assertTrue(undetected)
        for defect in data["defects"]:
            with self.subTest(cell=defect["cell"]):
                status = defect["status"]["voltage"]["state"]
                self.assertIsNone(defect["status"]["current"])
                if defect["observed"]["voltage"]["detected"]:
                    self.assertEqual(status, "detected")
                    self.assertIsNone(defect["diagnose"])
                else:
                    self.assertIn(status, ("detectable", "needs-pair", "undetectable"))
                    command = (f"kerbitdiagnose --circuit 11 --cell {defect['cell']} "
                               f"--voltage '{voltage}'")
                    self.assertEqual(defect["diagnose"], command)
                    self.assertIn(command.replace("'", "&#39;"), page)
        self.assertEqual(page.count('<tr class="diagnose">'), len(undetected))
        self.assertIn("nominal chip", data["statusModel"])


class TheValve(harness.BinaryTestCase):
    def test_a_subset_from_the_valve_is_never_called_exact(self):
        folder = harness.Folder("report-valve-")
        # Random marks give the solver a large programme; a millisecond is not enough.
        voltage = folder.write("v.tst", reports.synthetic_result(5, 2, 63, 600, seed=9,
                                                                 circuit=16))
        result = reports.report(["--circuit", "16", "--voltage", voltage, "--subset-time",
                                 "0.001", "--output", folder.path("out"), "--quiet"])
        self.assertResult(result, stderr="", status=0)
        subset = json.loads(folder.read("out/report.json"))["subsets"][0]
        self.assertFalse(subset["proven"])
        self.assertFalse(subset["exactlySmallest"])
        page = folder.read("out/report.html").decode()
        self.assertNotIn("exactly", page)
        self.assertIn("Not proven smallest", page)
        # Random marks are not what the chip model does: the replay says so.
        self.assertFalse(subset["confirmedOnModel"])
        self.assertIn("Not confirmed on the chip model", page)


class PathsThatAreNotUtf8(harness.BinaryTestCase):
    def test_report_json_stays_valid_and_keeps_the_bytes(self):
        folder = harness.Folder("report-bytes-")
        raw = os.path.join(os.fsencode(folder.root), b"v\xff\xfe-\xc3.tst")
        with open(raw, "wb") as file:
            file.write(reports.synthetic_result(2, 1, 9, 6, seed=4, circuit=11).encode())
        result = harness.run(reports.KERBITREPORT, [
            "--circuit", "11", "--voltage", os.fsdecode(raw), "--output", folder.path("out"),
            "--quiet"])
        self.assertResult(result, stderr="", status=0)
        data = json.loads(folder.read("out/report.json"))  # strict: raises on invalid UTF-8
        self.assertTrue(data["files"]["voltage"].endswith("v\ufffd\ufffd-\ufffd.tst"))
        import base64
        self.assertEqual(base64.b64decode(data["filesBase64"]["voltage"]), raw)
        folder.read("out/report.html").decode("utf-8")

class SignalsAndHelp(harness.BinaryTestCase):
    def test_a_signal_ends_it_with_the_conventional_status_and_no_file(self):
        folder = harness.Folder("report-signal-")
        # Predicting 20,000 vectors for the 95 opens of circuit 17 takes seconds.
        vectors = 20000
        truth = reports.truth_table(17, 5)
        rows = [format(v % 32, "05b") + truth[format(v % 32, "05b")] for v in range(vectors)]
        text = (f".VECTORS {vectors}\n.PATTERNS\n" + "\n".join(rows) + "\n.TABLE\n" +
                ("X" * 95 + "\n") * vectors)
        voltage = folder.write("v.tst", text)
        out = folder.path("out")
        for signal_number, status in ((signal.SIGTERM, 143), (signal.SIGINT, 130)):
            with self.subTest(signal=signal_number):
                process = subprocess.Popen([reports.KERBITREPORT, "--circuit", "17", "--voltage",
                                            voltage, "--predict", "--output", out],
                                           stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                time.sleep(0.5)
                process.send_signal(signal_number)
                process.communicate(timeout=60)
                self.assertEqual(process.returncode, status)
                self.assertFalse(os.path.exists(out))
                self.assertEqual([n for n in os.listdir(folder.root) if n.startswith(".")], [])

    def test_help_and_version(self):
        help_text = reports.report(["--help"])
        self.assertEqual(help_text.status, 0)
        self.assertIn(b"Examples:", help_text.stdout)
        self.assertLessEqual(max(len(l) for l in help_text.stdout.splitlines()), 80)
        version = reports.report(["--version"])
        self.assertEqual(version.status, 0)
        self.assertRegex(version.stdout.decode(), r"^kerbitreport \d+\.\d+\.\d+\n$")



if __name__ == "__main__":
    unittest.main()
