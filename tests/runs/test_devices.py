"""Device listing and the choice of the device a run uses."""

import unittest

import harness
import runs

NA2 = 11


class DeviceListTest(runs.RunTestCase):
    def test_listing(self):
        cases = {
            "devlist_none": (0, []),
            "devlist_none_quiet": (0, ["-quiet"]),
            "devlist_two": (2, []),
            "devlist_two_quiet": (2, ["-quiet"]),
        }
        for name, (count, args) in cases.items():
            with self.subTest(name):
                run = runs.run_tool(["-devlist", *args], {}, boards_count=count)
                self.assertTranscript(run, name + ".txt")
                opened = [node for node, event in run.sim.events() if event == "open"]
                closed = [node for node, event in run.sim.events() if event == "close"]
                self.assertEqual(sorted(opened), list(range(count)))
                self.assertEqual(sorted(closed), list(range(count)))


class DeviceChoiceTest(runs.RunTestCase):
    files = {"vectors.tst": harness.tst_text(["00H", "11L"])}

    def run_na2(self, *args, boards_count=2):
        return runs.run_tool(["-circuit", str(NA2), "-verify", "-single_defect", "2", *args,
                              "vectors.tst"], self.files, boards_count=boards_count,
                             script=runs.chip_script(NA2, {2: {0b11: 0x03}}))

    def test_the_run_uses_the_chosen_board_only(self):
        for args, used in (([], 0), (["-device", "Kerbit1"], 1), (["-device", "Kerbit0"], 0)):
            with self.subTest(args=args):
                run = self.run_na2(*args)
                self.assertTranscript(run, "device_verify.txt")
                other = 1 - used
                self.assertTrue(run.sim.packets(used))
                self.assertEqual(run.sim.packets(other), [])
                # The other board is closed before the run sends anything.
                trace = run.sim.trace()
                first_packet = next(i for i, l in enumerate(trace) if l.direction == ">")
                closes = [i for i, l in enumerate(trace)
                          if l.direction == "!" and l.note == "close" and l.node == other]
                self.assertEqual(len(closes), 1)
                self.assertLess(closes[0], first_packet)

    def test_unknown_name_or_no_board_stops_the_run(self):
        cases = {
            "device_wrong_case": (["-device", "kerbit1"], 2),
            "device_unknown": (["-device", "Kerbit2"], 2),
            "device_none": ([], 0),
            "device_none_quiet": (["-quiet"], 0),
        }
        for name, (args, count) in cases.items():
            with self.subTest(name):
                run = self.run_na2(*args, boards_count=count)
                self.assertTranscript(run, name + ".txt")
                self.assertEqual(run.sim.packets(0), [])


if __name__ == "__main__":
    unittest.main()
