"""Memory checks: a full defect-testing run of kerbittest on a virtual board (the C17 circuit
with every defect, on the chip model), with kerbittest and then kerbitsim under valgrind
memcheck. Either must report no error and no definitely lost block, and the run must give the
same results as without valgrind."""

import glob
import os
import re
import shutil
import unittest

import faults
import harness

VALGRIND = harness.binary("VALGRIND")
C17_EXAMPLE = os.path.join(os.environ["EXAMPLES"], "c17.tst")
RUN = ["-circuit", str(faults.C17), "-all_defects", "-tst", "results.tst", "c17.tst"]
MEMCHECK = ["--error-exitcode=99", "--leak-check=full", "--show-leak-kinds=definite",
            "--errors-for-leak-kinds=definite", "--num-callers=30"]


def memcheck_options(log_pattern: str) -> list:
    return [*MEMCHECK, f"--log-file={log_pattern}"]


class MemcheckTest(harness.BinaryTestCase):
    def setUp(self):
        self.folder = faults.Folder()
        shutil.copy(C17_EXAMPLE, self.folder.path("c17.tst"))

    def plain_results(self) -> bytes:
        result = faults.run(faults.sim(model=None, trace=False), RUN, self.folder)
        self.assertResult(result, stderr="", status=0)
        return self.folder.read("results.tst")

    def assertClean(self, result, log_pattern: str):
        logs = sorted(glob.glob(log_pattern.replace("%p", "*")))
        self.assertTrue(logs, "valgrind wrote no log")
        text = "".join(open(log).read() for log in logs)
        self.assertResult(result, stderr="", status=0)
        summaries = re.findall(r"ERROR SUMMARY: (\d+) errors", text)
        self.assertTrue(summaries, text)
        self.assertEqual(set(summaries), {"0"}, text)
        self.assertNotRegex(text, r"definitely lost: [1-9]")

    def test_kerbittest_under_memcheck(self):
        expected = self.plain_results()
        log = self.folder.path("memcheck.%p.log")
        board = faults.sim(model=None, trace=False)
        result = board.run(VALGRIND, [*memcheck_options(log), faults.KERBITTEST, *RUN],
                           cwd=self.folder.root, timeout=240)
        self.assertClean(result, log)
        self.assertEqual(self.folder.read("results.tst"), expected)

    def test_kerbitsim_under_memcheck(self):
        expected = self.plain_results()
        log = self.folder.path("memcheck.%p.log")
        board = faults.sim(model=None, trace=True)
        result = harness.run(VALGRIND, [*memcheck_options(log), faults.KERBITSIM,
                                        *board.arguments(faults.KERBITTEST, RUN)],
                             cwd=self.folder.root, timeout=240)
        self.assertClean(result, log)
        self.assertEqual(self.folder.read("results.tst"), expected)
        self.assertTrue(board.packets(0), "the board saw no packet")


if __name__ == "__main__":
    unittest.main()
