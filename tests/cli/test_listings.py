"""Circuit and defect listings, and the rules of -list and -devlist."""

import unittest

import harness
from harness import Case
from kerbittest_cli import FAILED, CliTestCase, USAGE

LIST = harness.golden(__file__, "list.txt")
LIST_CIRCUIT_0 = harness.golden(__file__, "list_circuit0.txt")
LIST_CIRCUIT_0_SAF = harness.golden(__file__, "list_circuit0_saf.txt")
DEFECTS_HEADING = "Implemented defects:\nIndex\tName\n\n"
BAD_CIRCUIT = "Bad circuit index\n"
LIST_AND_DEVLIST = ("Simultaneous use of '-list' and '-devlist' may give confusing data\n"
                    "and therefore not allowed\n")


def data_rows(golden: harness.Golden, heading_lines: int) -> bytes:
    """What -quiet leaves of a listing: the rows behind its level-0 heading."""
    text = golden.read() or b""
    return b"".join(text.splitlines(keepends=True)[heading_lines:])


class ListingsTest(CliTestCase):
    def test_circuit_listing(self):
        self.run_table([
            Case("all circuits", ["-list"], LIST, "", 0),
            Case("a last argument is ignored", ["-list", "3"], LIST, "", 0),
            Case("negative circuit counts as not given", ["-list", "-circuit", "-5"], LIST, "",
                 0),
            Case("class option without circuit", ["-list", "-saf_defects"], LIST, "", 0),
            Case("screen changes nothing", ["-screen", "-list"], LIST, "", 0),
            Case("quiet keeps the rows", ["-list", "-quiet"], data_rows(LIST, 3), "", 0),
        ])

    def test_defect_listing(self):
        self.run_table([
            Case("every defective cell", ["-list", "-circuit", "0"], LIST_CIRCUIT_0, "", 0),
            Case("all defects is the same", ["-list", "-circuit", "0", "-all_defects"],
                 LIST_CIRCUIT_0, "", 0),
            Case("stuck-at cells only", ["-list", "-circuit", "0", "-saf_defects"],
                 LIST_CIRCUIT_0_SAF, "", 0),
            Case("no stuck-at cell among opens", ["-list", "-circuit", "12", "-saf_defects"],
                 DEFECTS_HEADING, "", 0),
            Case("quiet keeps the rows", ["-quiet", "-list", "-circuit", "0", "-saf_defects"],
                 data_rows(LIST_CIRCUIT_0_SAF, 3), "", 0),
            Case("single defect is no class", ["-list", "-circuit", "0", "-single_defect", "3"],
                 LIST_CIRCUIT_0, "", 0),
        ])

    def test_listing_errors(self):
        self.run_table([
            Case("circuit 40", ["-list", "-circuit", "40"], "", BAD_CIRCUIT, FAILED),
            Case("circuit 18", ["-list", "-circuit", "18"], "", BAD_CIRCUIT, FAILED),
            Case("circuit 18, quiet", ["-list", "-circuit", "18", "-quiet"], "", "", FAILED),
            Case("with devlist", ["-list", "-devlist"], "", LIST_AND_DEVLIST, FAILED),
            Case("with devlist, quiet", ["-devlist", "-list", "-quiet"], "", "", FAILED),
            Case("with devlist and a bad circuit", ["-list", "-devlist", "-circuit", "40"], "",
                 LIST_AND_DEVLIST, FAILED),
            Case("scan error first", ["-list", "f.tst", "-circuit", "0"], USAGE,
                 "Unknown argument : f.tst\n", FAILED),
        ])

    def test_device_listing_ends_with_success(self):
        # What it lists depends on the devices present; the status never does.
        for args in (["-devlist"], ["-devlist", "-circuit", "99", "f.tst"],
                     ["-devlist", "-all_defects", "f.tst"]):
            with self.subTest(args=args):
                result = self.run_tool(args)
                self.assertEqual(result.status, 0, result)
                self.assertNotIn(b"Bad circuit index", result.stderr)
                self.assertNotIn(b"Please specify circuit number", result.stderr)


if __name__ == "__main__":
    unittest.main()
