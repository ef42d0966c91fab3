"""What a run reads and writes: fitting, the write-back target, runs that write nothing,
and runs that fail."""

import unittest

import boards
import harness
import runs

NA2 = 11
CB1 = 15


def cb1_script():
    # Every CB1 cell answers Y1 = D, Y0 = A: enough to see which columns were tested.
    script = runs.ChipScript()
    for cell in range(runs.CELL_COUNTS[CB1]):
        answers = {v: (v >> 3 & 1) << 2 | (v & 1) << 1 | 1 for v in range(16)}
        script.cell(*runs.cell_address(CB1, cell), answers=answers)
    return script


class FittingTest(runs.RunTestCase):
    def test_narrower_and_wider_files(self):
        cases = {
            # Inputs only: rows grow to take the two outputs.
            "fit_narrower": ["0001", "1000", "1111"],
            # Six input columns against four: the last four are tested, four are written.
            "fit_wider": ["110001LL", "011000HL", "001111HH"],
            # Outputs in 0/1 count as inputs: the file is left as read, the first columns
            # skipped.
            "fit_exact_digits": ["000100", "100011", "111111"],
        }
        for name, vectors in cases.items():
            with self.subTest(name):
                files = {"vectors.tst": harness.tst_text(vectors)}
                run = runs.run_tool(["-circuit", str(CB1), "-table", "-single_defect", "1",
                                     "vectors.tst"], files, script=cb1_script())
                self.assertTranscript(run, name + ".txt")


class WriteBackTest(runs.RunTestCase):
    files = {"vectors.tst": harness.tst_text(["00L", "01L", "10L", "11L"])}

    def run_na2(self, *args, faults=()):
        return runs.run_tool(["-circuit", str(NA2), *args, "vectors.tst"], self.files,
                             script=runs.chip_script(NA2, {2: {0b11: 0x03}}), faults=faults)

    def test_targets_and_runs_that_write_nothing(self):
        cases = {
            "write_over_input": ["-all_defects"],
            "write_to_tst": ["-all_defects", "-tst", "results.tst"],
            "write_none_verify": ["-verify", "-single_defect", "2", "-tst", "results.tst"],
            "write_none_no_mode": ["-single_defect", "2", "-tst", "results.tst"],
            # -table without -single_defect has no effect of its own: defect testing runs.
            "write_table_without_cell": ["-table", "-all_defects", "-tst", "results.tst"],
        }
        for name, args in cases.items():
            with self.subTest(name):
                self.assertTranscript(self.run_na2(*args), name + ".txt")

    def test_an_unwritable_target_is_refused_before_the_run(self):
        run = self.run_na2("-all_defects", "-tst", "missing/results.tst")
        self.assertTranscript(run, "write_failure.txt")

    def test_failed_device_read_stops_the_run_without_results(self):
        # Each fault hits the exchange of cell 2, after the reference cell and cell 1.
        cases = {
            "failed_read": boards.Fault.unplug_after(2),
            "failed_read_short_answer": boards.Fault.short_answer(3),
            "failed_read_write_error": boards.Fault.fail_write(11),
        }
        for name, fault in cases.items():
            with self.subTest(name):
                run = self.run_na2("-all_defects", faults=[fault])
                self.assertTranscript(run, name + ".txt")

    def test_refused_cell_choices_open_no_device(self):
        cases = {
            "refused_cell_past_end": ["-table", "-single_defect", "10"],
            "refused_verify_without_cell": ["-verify"],
            "refused_verify_with_all_defects": ["-verify", "-all_defects"],
            "refused_cell_quiet": ["-single_defect", "99", "-quiet"],
        }
        for name, args in cases.items():
            with self.subTest(name):
                run = self.run_na2(*args)
                self.assertTranscript(run, name + ".txt")
                self.assertEqual(run.sim.events(), [])

    def test_reading_error_ends_the_run_with_its_status(self):
        files = {"vectors.tst": ".VECTORS 2\n\n.PATTERNS\n\n00H\n0xH\n"}
        run = runs.run_tool(["-circuit", str(NA2), "-all_defects", "vectors.tst"], files,
                            script=runs.chip_script(NA2, {}))
        self.assertTranscript(run, "reading_error.txt")


if __name__ == "__main__":
    unittest.main()
