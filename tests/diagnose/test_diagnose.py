"""kerbitdiagnose end to end: refusals, output forms, mystery boards and grading, on result files
of kerbittest runs on virtual boards."""

import os
import unittest

import harness
from diagnosis import (KERBITDIAGNOSE, KERBITSIM, KERBITTEST, board_run, defect_testing,
                       diagnose, diagnose_json, exhaustive, first_class, first_class_cells)


class Refusals(harness.BinaryTestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = harness.Folder("diagnose-refusals-")
        cls.voltage, cls.current = defect_testing(cls.folder, 11, exhaustive(2))
        cls.c16 = board_run(cls.folder, "c16.tst", exhaustive(5), 16, ["-all_defects"])
        # Observations no single candidate explains: the cell's marks flipped.
        with open(cls.voltage) as original:
            text = original.read().replace(".TABLE\n\nX", ".TABLE\n\n1", 1)
        cls.edited = cls.folder.write("edited.tst", text.split(".FAULTS")[0])

    def test_each_refusal_with_its_message(self):
        hint = "Try 'kerbitdiagnose --help' for more information.\n"
        cases = [
            harness.Case("wrong circuit", ["-c", "11", "-k", "1", "-V", self.c16],
                         stderr=f"kerbitdiagnose: {self.c16}: vectors of 5 inputs and 2 outputs: "
                                "not a result of circuit 11 (NA2, 2 inputs, 1 outputs)\n",
                         status=1),
            harness.Case("no file", ["-c", "11", "-k", "1", "-V", "/nonexistent/v.tst"],
                         stderr="kerbitdiagnose: cannot open /nonexistent/v.tst\n", status=1),
            harness.Case("reference cell", ["-c", "11", "-k", "0", "-V", self.voltage],
                         stderr=f"kerbitdiagnose: {self.voltage}: cell 0 is the reference cell, "
                                "which defect testing compares with: it has no column\n",
                         status=1),
            harness.Case("no circuit", ["-k", "1", "-V", self.voltage],
                         stderr="kerbitdiagnose: --circuit N is required\n" + hint, status=2),
            harness.Case("bad option", ["--bogus"],
                         stderr="kerbitdiagnose: unknown option '--bogus'\n" + hint, status=2),
            harness.Case("bad parameter", ["-c", "11", "-k", "1", "-V", self.voltage,
                                           "--param", "vdd=99"],
                         status=2),
        ]
        self.runCases(KERBITDIAGNOSE, cases)

    def test_observations_no_candidate_explains_give_the_nearest(self):
        result = diagnose(["-c", "11", "-k", "1", "-V", self.edited, "-I", self.current])
        self.assertEqual(result.status, 1, result.describe())
        self.assertRegex(result.stderr.decode(),
                         r"^kerbitdiagnose: no single defect explains this; the nearest "
                         r"candidates disagree with 1 observation: [^\n]+\n$")
        self.assertIn(b"rank  disagree  size  defects", result.stdout)

    def test_help_and_version(self):
        help_text = diagnose(["--help"])
        self.assertEqual(help_text.status, 0)
        self.assertTrue(all(len(line) <= 80 for line in help_text.stdout.decode().splitlines()))
        self.assertRegex(diagnose(["--version"]).stdout.decode(), r"^kerbitdiagnose \d+\.\d+\.\d+\n$")


class VerifyOutput(unittest.TestCase):
    def test_the_saved_output_of_verify_by_voltage_and_current(self):
        folder = harness.Folder("diagnose-verify-")
        vectors = folder.write("c17.tst", harness.tst_text(exhaustive(5)))
        outputs = []
        for method in ([], ["-bicm"]):
            result = harness.run(KERBITSIM, ["--", KERBITTEST, "-circuit", "16", "-single_defect",
                                             "5", "-verify", *method, vectors])
            self.assertEqual(result.status, 0, result.describe())
            outputs.append(folder.write(f"verify{len(outputs)}.txt", result.stdout))
        report = diagnose_json(["-c", "16", "-k", "5", "-V", outputs[0], "-I", outputs[1]])
        self.assertEqual([run["form"] for run in report["runs"]], ["verdicts", "verdicts"])
        self.assertTrue(report["explained"])
        self.assertIn(5, first_class_cells(report))
        # The same output, but said to be of another cell or by the other method.
        other = diagnose(["-c", "16", "-k", "6", "-V", outputs[0]])
        self.assertEqual(other.status, 1)
        self.assertIn(b"is not a -verify run of cell 6 of circuit 16", other.stderr)
        swapped = diagnose(["-c", "16", "-k", "5", "-V", outputs[1]])
        self.assertEqual(swapped.status, 1)
        self.assertIn(b"a -verify row of a -bicm run, but given as --voltage", swapped.stderr)


class ModelParameters(unittest.TestCase):
    def test_the_boards_parameters_given_as_to_kerbitsim(self):
        # With weak bridges the board's shorts answer otherwise than the nominal model's.
        folder = harness.Folder("diagnose-param-")
        setting = ["--param", "bridgeResistance=3000"]
        voltage, current = defect_testing(folder, 11, exhaustive(2), sim=setting)
        args = ["-c", "11", "--all-cells", "-V", voltage, "-I", current]
        matched = diagnose_json([*args, *setting])
        self.assertTrue(all(cell["ownDefectFirst"] and cell["disagreements"] == 0
                            for cell in matched["cells"]))
        nominal = diagnose([*args, "--json"])
        self.assertEqual(nominal.status, 1)
        self.assertIn(b"no single defect explains", nominal.stderr)


class Forms(unittest.TestCase):
    def test_table_json_and_csv_rank_alike(self):
        folder = harness.Folder("diagnose-forms-")
        voltage, current = defect_testing(folder, 11, exhaustive(2))
        args = ["-c", "11", "-k", "3", "-V", voltage, "-I", current]
        report = diagnose_json(args)
        csv = diagnose([*args, "--csv"]).stdout.decode().splitlines()
        self.assertEqual(csv[0], "rank,disagreements,defect,class,catalogue_cells")
        first = [row.split(",")[2] for row in csv[1:] if row.startswith("1,")]
        self.assertEqual(first, first_class(report))
        table = diagnose(args).stdout.decode()
        self.assertIn(first_class(report)[0], table.splitlines()[4])


if __name__ == "__main__":
    unittest.main()
