"""Program entry: usage text, missing test file, -quiet."""

import unittest

from harness import Case
from kerbittest_cli import FAILED, USAGE, CliTestCase


class EntryTest(CliTestCase):
    def test_no_arguments_prints_version_and_usage(self):
        self.assertResult(self.run_tool([]), stdout=USAGE, stderr="", status=FAILED)

    def test_without_test_file(self):
        self.run_table([
            Case("options only", ["-circuit", "3", "-all_defects"], USAGE, "", FAILED),
            Case("quiet alone", ["-quiet"], "", "", FAILED),
            Case("options only, quiet", ["-circuit", "3", "-all_defects", "-quiet"], "", "",
                 FAILED),
            Case("screen changes nothing", ["-screen", "-circuit", "3", "-all_defects"], USAGE,
                 "", FAILED),
            Case("tst takes -quiet as its path", ["-tst", "-quiet", "-circuit", "1"], USAGE, "",
                 FAILED),
            Case("every flag option", ["-all_defects", "-verify", "-screen", "-table", "-bicm",
                                       "-device", "Kerbit0", "-tst", "out.tst", "-circuit", "1"],
                 USAGE, "", FAILED),
        ])


if __name__ == "__main__":
    unittest.main()
