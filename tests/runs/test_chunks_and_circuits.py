"""Chunk marks for 0, 32, 33 and 70 vectors; defect testing of circuits 12 and 0."""

import unittest

import harness
import runs

NA2 = 11


class ChunksTest(runs.RunTestCase):
    def test_chunk_marks(self):
        script = runs.chip_script(NA2, {2: {0b11: 0x03}})
        for count in (0, 32, 33, 70):
            with self.subTest(vectors=count):
                files = {"vectors.tst": harness.tst_text(runs.exhaustive(2, count))}
                run = runs.run_tool(["-circuit", str(NA2), "-table", "-single_defect", "2",
                                     "vectors.tst"], files, script=script)
                self.assertTranscript(run, f"chunks_{count}.txt")


class CircuitsTest(runs.RunTestCase):
    def test_stuck_at_defects_of_the_opens_circuit_test_no_cell(self):
        # Circuit 12 has opens only: no column, no TABLE, FAULTS or COVERAGE section.
        # Outputs all L in the file, so that the rewrite with the reference outputs shows.
        files = {"vectors.tst": harness.tst_text(["00L", "01L", "10L", "11L"])}
        run = runs.run_tool(["-circuit", "12", "-saf_defects", "vectors.tst"], files,
                            script=runs.chip_script(12, {}))
        self.assertTranscript(run, "circuit12_saf.txt")
        self.assertEqual(len(run.sim.answers()), 1)  # the reference cell alone

    def test_all_defects_of_circuit_0_fill_44_columns(self):
        # Cell 4 (A/gnd) holds A at 0; cell 44 (Q/vdd) holds the output at 1 and draws current.
        differences = {
            4: {v: runs.reference_answer(0, v & ~1) for v in range(16)},
            44: {v: 0x02 | int(runs.FUNCTIONS[0](v)) for v in range(16)},
        }
        files = {"vectors.tst": harness.tst_text(runs.exhaustive(4))}
        run = runs.run_tool(["-circuit", "0", "-all_defects", "-tst", "results.tst",
                             "vectors.tst"], files, script=runs.chip_script(0, differences))
        self.assertTranscript(run, "circuit0_all.txt")


if __name__ == "__main__":
    unittest.main()
