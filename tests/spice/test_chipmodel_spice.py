"""chipmodel-spice as a student uses it: a deck of one cell over a chosen sequence, run in
ngspice, shows what the chip model shows (CB1's K2/O2 latching at 1011 and staying latched)."""

import os
import pathlib
import shutil
import subprocess
import tempfile
import unittest

PROGRAM = os.environ["CHIPMODEL_SPICE"]
THRESHOLD = 10e-6  # the model's default current threshold, amperes


def run(*arguments, cwd=None):
    return subprocess.run([PROGRAM, *arguments], capture_output=True, text=True, cwd=cwd)


def transient_rows(data):
    """Per row of tran.data: (time, outputs..., supply) as floats, the header left out."""
    return [[float(x) for x in line.split()] for line in data.splitlines()[1:] if line.strip()]


class Deck(unittest.TestCase):
    @unittest.skipUnless(shutil.which("ngspice"), "ngspice is not installed")
    def test_latching_short_latches_in_ngspice_over_the_written_sequence(self):
        with tempfile.TemporaryDirectory() as work:
            deck = pathlib.Path(work) / "k2o2.cir"
            result = run("-o", str(deck), "15", "63", "0000", "1011", "1010")
            self.assertEqual((result.returncode, result.stdout, result.stderr), (0, "", ""))
            subprocess.run(["ngspice", "-b", str(deck)], cwd=work, capture_output=True,
                           check=False)
            rows = transient_rows((pathlib.Path(work) / "tran.data").read_text())
            # Row 0 is power-up; row k + 1 ends vector k.
            supply = [row[-1] for row in rows[1:4]]
            self.assertLess(supply[0], THRESHOLD)     # 0000: quiet
            self.assertGreater(supply[1], THRESHOLD)  # 1011: the loop latches
            self.assertGreater(supply[2], THRESHOLD)  # 1010: and stays latched

    def test_deck_goes_to_standard_output_with_the_parameters_given(self):
        result = run("--param", "vdd=3.3", "11", "1", "00", "11")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("tran ", result.stdout)
        self.assertIn("3.3", result.stdout)
        self.assertTrue(result.stdout.rstrip().endswith(".end"))


class Refusals(unittest.TestCase):
    def test_mistakes_exit_2_with_a_line_naming_the_program_and_the_help_hint(self):
        for arguments in (["18", "1", "00"], ["11", "1", "0"], ["--param", "vdd=-1", "11",
                                                                 "1", "00"], ["11"]):
            with self.subTest(arguments=arguments):
                result = run(*arguments)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, "")
                self.assertRegex(result.stderr, r"^chipmodel-spice: [^\n]+\n"
                                                r"Try 'chipmodel-spice --help' for more information\.\n$")

    def test_unwritable_output_fails_with_status_1_and_leaves_no_file(self):
        with tempfile.TemporaryDirectory() as work:
            target = pathlib.Path(work) / "missing" / "deck.cir"
            result = run("-o", str(target), "11", "1", "00")
            self.assertEqual(result.returncode, 1)
            self.assertIn("chipmodel-spice: cannot create", result.stderr)
            self.assertFalse(target.exists())

    def test_help_and_version(self):
        help_text = run("--help")
        self.assertEqual(help_text.returncode, 0)
        self.assertIn("Usage: chipmodel-spice", help_text.stdout)
        self.assertTrue(all(len(line) <= 80 for line in help_text.stdout.splitlines()))
        version = run("--version")
        self.assertRegex(version.stdout, r"^chipmodel-spice \d+\.\d+\.\d+\n$")


if __name__ == "__main__":
    unittest.main()
