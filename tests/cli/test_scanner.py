"""Scanning of the command line: unknown arguments, missing parameters, redefinitions."""

import unittest

from harness import Case
from kerbittest_cli import FAILED, USAGE, CliTestCase, run, usage_text

REDEFINED = "\nWarning: Argument {} redefined!\n"
NEEDS_PARAMETER = "\nError : argument '{}' also needs a parameter!\n"


class ScannerTest(CliTestCase):
    def test_scanner_errors(self):
        self.run_table([
            Case("test file first", ["f.tst", "-circuit", "2"], USAGE,
                 "Unknown argument : f.tst\n", FAILED),
            Case("names are case-sensitive", ["-Circuit", "2", "f.tst"], USAGE,
                 "Unknown argument : -Circuit\n", FAILED),
            Case("unknown under quiet", ["-quiet", "f.tst", "-circuit", "2"], "",
                 "Unknown argument : f.tst\n", FAILED),
            Case("quiet after the error is not scanned", ["f.tst", "-quiet"], USAGE,
                 "Unknown argument : f.tst\n", FAILED),
            Case("parameter missing", ["-circuit", "2", "-tst"], USAGE,
                 NEEDS_PARAMETER.format("-tst"), FAILED),
            Case("parameter missing under quiet", ["-quiet", "-circuit"], "",
                 NEEDS_PARAMETER.format("-circuit"), FAILED),
            Case("every parameter option", ["-agm"], USAGE, NEEDS_PARAMETER.format("-agm"),
                 FAILED),
            Case("device needs a name", ["-device"], USAGE, NEEDS_PARAMETER.format("-device"),
                 FAILED),
            Case("single defect needs a number", ["-single_defect"], USAGE,
                 NEEDS_PARAMETER.format("-single_defect"), FAILED),
        ])

    def test_redefinition_warning(self):
        warning = REDEFINED.format("-circuit")
        self.run_table([
            Case("then usage", ["-circuit", "2", "-circuit", "5"], warning.encode() +
                 usage_text(), "", FAILED),
            Case("also under quiet", ["-quiet", "-circuit", "2", "-circuit", "5"], warning, "",
                 FAILED),
            Case("then a missing parameter", ["-tst", "a", "-tst"], REDEFINED.format("-tst")
                 .encode() + usage_text(), NEEDS_PARAMETER.format("-tst"), FAILED),
        ])

    def test_later_value_wins(self):
        expected = run(["-list", "-circuit", "5"])
        self.assertEqual(expected.status, 0)
        result = self.run_tool(["-circuit", "40", "-circuit", "5", "-list"])
        self.assertResult(result, stdout=REDEFINED.format("-circuit").encode() + expected.stdout,
                          stderr="", status=0)


if __name__ == "__main__":
    unittest.main()
