"""Truth table, verify and defect testing, each plain, with -bicm, -quiet and both."""

import unittest

import harness
import runs

NA2 = 11
C17 = 16

# NA2 cells that differ from the reference: 1 (A/B) only in current, 2 (A/gnd) with its output
# stuck at 1 and current drawn, 8 (Q/gnd) with its output stuck at 0.
NA2_DIFFERENCES = {
    1: {0b01: 0x02, 0b10: 0x02},
    2: {0b01: 0x02, 0b11: 0x02},
    8: {0b00: 0x00, 0b01: 0x00, 0b10: 0x00},
}


def c17_differences():
    """Cell 7 (Y1/Y2) joins the outputs; cell 9 (n4/vdd) holds net 19 at 1."""
    bridged, stuck = {}, {}
    for v in range(32):
        outputs = runs.FUNCTIONS[C17](v)
        y0, y1 = outputs & 1, outputs >> 1
        both = y0 & y1
        bridged[v] = (both << 2 | both << 1) | int(y0 == y1)
        a, b, c, d, e = [(v >> i) & 1 for i in range(5)]
        n11 = 1 - (c & d)
        n16 = 1 - (b & n11)
        n19 = 1 - (n11 & e)
        stuck[v] = ((1 - n16) << 2 | y0 << 1) | n19
    return {7: bridged, 9: stuck}


VARIANTS = {
    "plain": [],
    "bicm": ["-bicm"],
    "quiet": ["-quiet"],
    "bicm_quiet": ["-bicm", "-quiet"],
}

MODES = {
    "table": ["-table", "-single_defect", "2"],
    "verify": ["-verify", "-single_defect", "2"],
    "defects": ["-all_defects"],
}


class ModesTest(runs.RunTestCase):
    def test_na2_every_mode_and_variant(self):
        files = {"vectors.tst": harness.tst_text(["00H", "01H", "10H", "11L"])}
        script = runs.chip_script(NA2, NA2_DIFFERENCES)
        for mode, mode_args in MODES.items():
            for variant, variant_args in VARIANTS.items():
                with self.subTest(mode=mode, variant=variant):
                    args = ["-circuit", str(NA2), *mode_args, *variant_args, "vectors.tst"]
                    run = runs.run_tool(args, files, script=script)
                    self.assertTranscript(run, f"na2_{mode}_{variant}.txt")

    def test_c17_two_outputs(self):
        # The truth table writes Y0 first, defect testing Y1 first.
        files = {"c17.tst": harness.tst_text(runs.exhaustive(5))}
        script = runs.chip_script(C17, c17_differences())
        cases = {
            "c17_table_plain": ["-table", "-single_defect", "7"],
            "c17_table_bicm_quiet": ["-table", "-single_defect", "9", "-bicm", "-quiet"],
            "c17_verify_plain": ["-verify", "-single_defect", "9"],
            "c17_defects_plain": ["-all_defects"],
            "c17_defects_bicm_quiet": ["-all_defects", "-bicm", "-quiet"],
        }
        for name, mode_args in cases.items():
            with self.subTest(name):
                run = runs.run_tool(["-circuit", str(C17), *mode_args, "c17.tst"], files,
                                    script=script)
                self.assertTranscript(run, name + ".txt")

    def test_reference_cell_is_named_reference(self):
        files = {"vectors.tst": harness.tst_text(["00H", "11L"])}
        script = runs.chip_script(NA2, {})
        for mode in ("-table", "-verify"):
            with self.subTest(mode):
                run = runs.run_tool(["-circuit", str(NA2), mode, "-single_defect", "0",
                                     "-tst", "out.tst", "vectors.tst"], files, script=script)
                self.assertTranscript(run, f"na2_reference{mode}.txt")


if __name__ == "__main__":
    unittest.main()
