"""The chip model as kerbittest meets it on the virtual board: one chip per board that keeps
its state while kerbitsim runs, boards that differ with --variation, the analog trace."""

import re
import shlex
import unittest

import harness

KERBITSIM = harness.binary("KERBITSIM")
KERBITTEST = harness.binary("KERBITTEST")

CB1_LATCH = 63   # K2/O2: a short that latches at 1011
NA2_BRIDGE = 1   # A/B: 25 mA when A != B
NA2_STUB = 4     # NA2_04: the gate stub of MNA


def tst(*patterns):
    return ".VECTORS %d\n\n.PATTERNS\n\n%s\n" % (len(patterns), "\n".join(patterns))


def verdicts(stdout):
    """PASS/FAIL words of kerbittest -verify, in order."""
    return re.findall(rb"^[01]+\s+(Pass|Fail|OK)\b", stdout, re.MULTILINE)


class ChipOnBoardTest(harness.BinaryTestCase):
    def setUp(self):
        self.folder = harness.Folder()

    def kerbitsim(self, options, commands, timeout=60):
        """Runs the kerbittest command lines (lists) one after another under one kerbitsim."""
        shell = "; ".join(" ".join(shlex.quote(a) for a in [KERBITTEST, *c]) for c in commands)
        return harness.run(KERBITSIM, [*options, "--", "sh", "-c", shell], cwd=self.folder.root,
                           timeout=timeout)

    def verify(self, circuit, cell, patterns, *extra):
        name = self.folder.write("v%s.tst" % "-".join(patterns), tst(*patterns))
        return ["-circuit", str(circuit), "-single_defect", str(cell), "-verify", *extra, name]

    def analog(self, name):
        lines = {}
        for line in self.folder.read(name).decode().splitlines():
            fields = line.split()
            node, cell, current = int(fields[1]), int(fields[11]), float(fields[17])
            lines.setdefault(node, []).append((cell, fields[13], fields[15], current))
        return lines

    # One chip per board, shared by every connection while kerbitsim runs: a latch set by one
    # run of kerbittest is still set for the next; a fresh kerbitsim starts from power-up.
    def test_a_boards_chip_keeps_its_state_across_connections(self):
        first = self.verify(15, CB1_LATCH, ["0000LL", "1011HL"], "-bicm")
        last = self.verify(15, CB1_LATCH, ["1010HL"], "-bicm")
        both = self.kerbitsim([], [first, last])
        self.assertEqual(both.status, 0, both.stderr)
        self.assertEqual(verdicts(both.stdout), [b"Pass", b"Fail", b"Fail"])
        fresh = self.kerbitsim([], [last])
        self.assertEqual(verdicts(fresh.stdout), [b"Pass"])

    # A floating output holds its charge at a low supply: 11 after 00 reads Q high (a fail).
    def test_floating_charge_holds_at_a_low_supply(self):
        result = self.kerbitsim(["--param", "vdd=1.6"],
                                [self.verify(12, NA2_STUB, ["00H", "11L"])])
        self.assertEqual(verdicts(result.stdout), [b"OK", b"Fail"], result.stdout)

    def near_threshold_runs(self, options, boards=4):
        """The NA2 short A/B against a threshold at its nominal current, on every board."""
        command = lambda node: ["-device", "Kerbit%d" % node, *self.verify(
            11, NA2_BRIDGE, ["00H", "01H", "10H", "11L"], "-bicm")]
        result = self.kerbitsim(["--boards", str(boards), "--param", "currentThreshold=0.025",
                                 "--trace-analog", "analog.txt", *options],
                                [command(node) for node in range(boards)])
        self.assertEqual(result.status, 0, result.stderr)
        return self.analog("analog.txt")

    def test_boards_differ_with_variation_and_the_seed_repeats_them(self):
        drawn = self.near_threshold_runs(["--variation", "0.05", "--seed", "42"])
        again = self.near_threshold_runs(["--variation", "0.05", "--seed", "42"])
        other = self.near_threshold_runs(["--variation", "0.05", "--seed", "43"])
        self.assertEqual(drawn, again)
        self.assertNotEqual(drawn, other)
        # The short's answers to 01 differ between the boards: some pass, some fail.
        answers = {node: [a for cell, i, a, _ in lines if cell == NA2_BRIDGE and i == "0x01"]
                   for node, lines in drawn.items()}
        self.assertEqual(len({tuple(a) for a in answers.values()}), 2, answers)

    def test_without_variation_every_board_is_the_same_chip(self):
        nominal = self.near_threshold_runs([])
        self.assertEqual(len({tuple(lines) for lines in nominal.values()}), 1)

    # Each answered vector of each cell, with its supply current and output voltages.
    def test_the_analog_trace_shows_each_answer(self):
        result = self.kerbitsim(["--trace-analog", "analog.txt"],
                                [self.verify(15, CB1_LATCH, ["0000LL", "1011HL"], "-bicm")])
        self.assertEqual(result.status, 0, result.stderr)
        lines = self.folder.read("analog.txt").decode().splitlines()
        latched = [l for l in lines if " cell 63 input 0x0b " in l]
        self.assertEqual(len(latched), 1, lines)
        self.assertRegex(latched[0], r"^node 0 block 0x00 column \d+ row \d+ circuit 15 cell 63 "
                                     r"input 0x0b answer 0x00 current 0\.00068\d+ volts \S+ 0\.74")

    def test_option_errors_exit_125(self):
        for options, message in [
                (["--variation", "0.7"], b"--variation expects a relative standard deviation"),
                (["--seed", "x"], b"--seed expects a number"),
                (["--trace-analog", self.folder.path("no/such/folder/a.txt")],
                 b"cannot write the analog trace"),
                (["--model", "functional", "--trace-analog", "a.txt"],
                 b"--trace-analog needs the netlist model")]:
            with self.subTest(options=options):
                result = harness.run(KERBITSIM, [*options, "--", "true"], cwd=self.folder.root)
                self.assertEqual(result.status, 125)
                self.assertIn(message, result.stderr)


if __name__ == "__main__":
    unittest.main()
