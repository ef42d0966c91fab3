"""Device faults during real runs of kerbittest on virtual boards: the run stops with the
message that names the failure, exits non-zero, and leaves every file as it was."""

import dataclasses
import re
import signal
import time
import unittest
from typing import Optional, Sequence

import boards
import faults
import harness

Fault = boards.Fault

# 40 vectors: two chunks, so two answers, per cell. The reference cell comes first, then
# cells 1 to 9; each chunk is one exchange of five packets (block, BiCM, row, column, inputs),
# so cell c writes packets 10c + 1 to 10c + 10.
VECTORS = harness.tst_text(faults.na2_vectors(40)).encode()
DEFECT_TESTING = ["-circuit", str(faults.NA2), "-all_defects"]


@dataclasses.dataclass
class FaultCase:
    title: str
    fault: Fault
    args: Sequence[str]
    # The last cell the run began ("None": it stopped in the reference run).
    last_cell: Optional[int]


CASES = [
    FaultCase("unplugged at the first input packet", Fault.unplug_after(0), DEFECT_TESTING, None),
    FaultCase("unplugged in the middle of cell 3", Fault.unplug_after(7), DEFECT_TESTING, 3),
    FaultCase("unplugged before the last cell's second chunk", Fault.unplug_after(19),
              DEFECT_TESTING, 9),
    FaultCase("short answer to the reference", Fault.short_answer(1), DEFECT_TESTING, None),
    FaultCase("short answer in cell 2", Fault.short_answer(5), DEFECT_TESTING, 2),
    FaultCase("failing block select", Fault.fail_write(1), DEFECT_TESTING, None),
    FaultCase("failing row packet of cell 1", Fault.fail_write(13), DEFECT_TESTING, 1),
    FaultCase("failing second input packet of cell 4", Fault.fail_write(50), DEFECT_TESTING, 4),
    FaultCase("unplugged with the results bound for another file", Fault.unplug_after(7),
              [*DEFECT_TESTING, "-tst", "results.tst"], 3),
    FaultCase("unplugged in a truth table", Fault.unplug_after(3),
              ["-circuit", str(faults.NA2), "-table", "-single_defect", "3"], None),
    FaultCase("short answer while verifying", Fault.short_answer(2),
              ["-circuit", str(faults.NA2), "-verify", "-single_defect", "3"], None),
]


def last_cell_begun(stdout: bytes) -> Optional[int]:
    cells = re.findall(rb"Running defect testing for cell (\d+) ", stdout)
    return int(cells[-1]) if cells else None


class DeviceFaultTest(harness.BinaryTestCase):
    def test_a_failing_board_stops_the_run_and_nothing_is_written(self):
        for case in CASES:
            with self.subTest(case.title):
                folder = faults.Folder()
                folder.write("vectors.tst", VECTORS)
                before = folder.snapshot()
                board = faults.sim(faults=[case.fault])
                result = faults.run(board, [*case.args, "vectors.tst"], folder)
                self.assertResult(result, stderr="", status=-1)
                self.assertIn(faults.FAILED_READ, result.stdout)
                self.assertNotIn(b"Writing TST file", result.stdout)
                if "-all_defects" in case.args:
                    self.assertEqual(last_cell_begun(result.stdout), case.last_cell)
                self.assertEqual(folder.snapshot(), before, "a file changed or appeared")

    def test_a_stalled_board_holds_the_run_and_nothing_is_written(self):
        folder = faults.Folder()
        folder.write("vectors.tst", VECTORS)
        before = folder.snapshot()
        board = faults.sim(faults=[Fault.stall_after(3)])
        process = board.start(faults.KERBITTEST, [*DEFECT_TESTING, "vectors.tst"],
                              cwd=folder.root)
        try:
            board.wait_for_event("stall")
            # The tool waits for the answer, as it must; give it time to do anything else.
            time.sleep(1.0)
            self.assertIsNone(process.poll(), "the run did not wait for the stalled board")
            self.assertEqual(folder.snapshot(), before)
        finally:
            process.send_signal(signal.SIGTERM)
            stdout, _ = process.communicate(timeout=10)
        self.assertEqual(process.returncode, 128 + signal.SIGTERM)
        self.assertNotIn(b"Writing TST file", stdout)
        self.assertEqual(folder.snapshot(), before, "a file changed after the run was stopped")

    def test_a_busy_board_is_skipped(self):
        folder = faults.Folder()
        folder.write("vectors.tst", VECTORS)
        board = faults.sim(nodes=[1], busy=[0])
        result = faults.run(board, [*DEFECT_TESTING, "-tst", "results.tst", "vectors.tst"],
                            folder)
        self.assertResult(result, stderr="", status=0)
        self.assertEqual(folder.read("vectors.tst"), VECTORS)
        self.assertIn(b".COVERAGE", folder.read("results.tst"))
        self.assertIn((0, "busy"), board.events())
        self.assertEqual(board.packets(0), [])
        self.assertEqual(board.packets(1)[:2], [b"\x30", b"\x60"])

    def test_only_busy_boards_stop_the_run_before_reading(self):
        folder = faults.Folder()
        folder.write("vectors.tst", VECTORS)
        before = folder.snapshot()
        board = faults.sim(nodes=[], busy=[0, 1])
        result = faults.run(board, [*DEFECT_TESTING, "vectors.tst"], folder)
        self.assertResult(result, stdout=faults.NO_DEVICE, stderr="", status=-1)
        self.assertEqual(folder.snapshot(), before)


if __name__ == "__main__":
    unittest.main()
