"""A chip's identity across a lot: chip K of a seed is the same chip whichever board, task or
kerbitsim serves it (--first-chip), and its command is told its number."""

import unittest

import harness

KERBITSIM = harness.binary("KERBITSIM")
KERBITTEST = harness.binary("KERBITTEST")

VECTORS = ".VECTORS 4\n\n.PATTERNS\n\n00\n01\n10\n11\n"


class FirstChipTest(harness.BinaryTestCase):
    def setUp(self):
        self.folder = harness.Folder(prefix="first-chip-")
        self.vectors = self.folder.write("v.tst", VECTORS)

    def currents(self, boards, first_chip, node, name):
        """The analog trace of circuit 11's defect testing on the board at `node`."""
        trace = self.folder.path(name)
        result = harness.run(KERBITSIM, [
            "--boards", str(boards), "--variation", "0.1", "--seed", "7", "--first-chip",
            str(first_chip), "--trace-analog", trace, "--", KERBITTEST, "-device",
            f"Kerbit{node}", "-circuit", "11", "-all_defects", "-bicm", "-tst",
            self.folder.path(name + ".tst"), self.vectors], cwd=self.folder.root)
        self.assertEqual(result.status, 0, result.describe())
        # Without the node (the first field pair), each answered vector's figures.
        lines = self.folder.read(name).decode().splitlines()
        self.assertTrue(lines)
        return [line.split(" ", 2)[2] for line in lines], self.folder.read(name + ".tst")

    def test_a_chip_is_the_same_on_any_board_of_any_run(self):
        at_node_5, file_5 = self.currents(8, 0, 5, "a")       # chip 5 as the 6th of 8 boards
        at_node_0, file_0 = self.currents(1, 5, 0, "b")       # chip 5 alone
        at_node_1, file_1 = self.currents(2, 4, 1, "c")       # chip 5 as the second of 4-5
        self.assertEqual(at_node_5, at_node_0)
        self.assertEqual(at_node_5, at_node_1)
        self.assertEqual(file_5, file_0)
        other, _ = self.currents(1, 6, 0, "d")
        self.assertNotEqual(other, at_node_0, "chip 6 is another chip")

    def test_the_command_is_told_each_boards_chip_number(self):
        result = harness.run(KERBITSIM, [
            "--boards", "3", "--seed", "7", "--variation", "0.1", "--first-chip", "64", "--",
            "sh", "-c", "echo $KERBITSIM_BOARD_0; echo $KERBITSIM_BOARD_2"])
        self.assertResult(result, status=0, stdout=(
            "model=netlist variation=0.1 seed=7 chip=64\n"
            "model=netlist variation=0.1 seed=7 chip=66\n"))


if __name__ == "__main__":
    unittest.main()
