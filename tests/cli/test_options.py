"""The tool's option rules: exclusive defect options, numbers, the circuit requirement."""

import unittest

from harness import Case
from kerbittest_cli import FAILED, USAGE, CliTestCase, run

EXCLUSIVE = "Use only one of the following list:\n\t-all_faults\n\t-saf_faults\n\t-single_defect\n"
BAD_CELL = "'-single_defect #' : positive integer expected\n"
BAD_CIRCUIT_NUMBER = "'-circuit #' : integer expected\n"
NO_CIRCUIT = "Please specify circuit number\n"
BAD_CIRCUIT = "Bad circuit index\n"


def quiet_twin(case: Case) -> Case:
    """The same command line under -quiet: no level-0 text, no usage, the same status."""
    return Case(case.title + ", quiet", ["-quiet", *case.args], "", "", case.status)


class OptionRulesTest(CliTestCase):
    def run_with_quiet_twins(self, cases):
        self.run_table(cases)
        self.run_table([quiet_twin(case) for case in cases])

    def test_exclusive_defect_options(self):
        self.run_with_quiet_twins([
            Case("all and saf", ["-all_defects", "-saf_defects", "-circuit", "1", "f.tst"], "",
                 EXCLUSIVE, FAILED),
            Case("saf and single", ["-saf_defects", "-single_defect", "3"], "", EXCLUSIVE,
                 FAILED),
            Case("single and all", ["-single_defect", "3", "-all_defects", "-circuit", "1",
                                    "f.tst"], "", EXCLUSIVE, FAILED),
            Case("before the circuit check", ["-all_defects", "-saf_defects", "-list"], "",
                 EXCLUSIVE, FAILED),
        ])

    def test_bad_numbers(self):
        cases = [Case(f"single defect {text!r}", ["-single_defect", text, "-circuit", "1",
                                                  "f.tst"], USAGE, BAD_CELL, FAILED)
                 for text in ["-5", "abc", "", "4294967295", "2147483648", "99999999999"]]
        cases += [Case(f"circuit {text!r}", ["-circuit", text, "f.tst"], USAGE,
                       BAD_CIRCUIT_NUMBER, FAILED)
                  for text in ["abc", "", "x7", "- 7"]]
        cases += [Case(f"circuit {text!r} counts as not given", ["-circuit", text, "f.tst"], "",
                       NO_CIRCUIT, FAILED)
                  for text in ["-5", "4294967295", "2147483648"]]
        self.run_with_quiet_twins(cases)

    def test_numbers_read_up_to_trailing_text(self):
        self.run_table([
            Case("single defect ' 7xyz'", ["-single_defect", " 7xyz", "-circuit", "3"], USAGE,
                 "", FAILED),
            Case("single defect 0", ["-single_defect", "0", "-circuit", "3"], USAGE, "", FAILED),
            Case("circuit ' 7xyz'", ["-list", "-circuit", " 7xyz"],
                 run(["-list", "-circuit", "7"]).stdout, "", 0),
            Case("circuit '+7'", ["-list", "-circuit", "+7"],
                 run(["-list", "-circuit", "7"]).stdout, "", 0),
        ])

    def test_circuit_required(self):
        self.run_with_quiet_twins([
            Case("no circuit", ["f.tst"], "", NO_CIRCUIT, FAILED),
            Case("defect option without circuit", ["-all_defects", "f.tst"], "", NO_CIRCUIT,
                 FAILED),
        ])

    def test_circuit_past_the_catalogue_never_runs(self):
        self.run_with_quiet_twins([
            Case(f"circuit {number}", ["-circuit", number, "-all_defects", "f.tst"], "",
                 BAD_CIRCUIT, FAILED)
            for number in ["18", "99", "2147483647"]
        ])


if __name__ == "__main__":
    unittest.main()
