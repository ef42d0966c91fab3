"""The byte stream of the real libKerbit.so, as a virtual board sees it."""

import unittest

import boards
import harness
from simtest import KERBITSIM, NA2, PROBE, exchange_steps, probe_lines


def one_cell_run(block, column, row, inputs, bicm=0):
    return ["open", "Kerbit0", "bicm", "Kerbit0", f"0x{block:02x}", str(bicm),
            *exchange_steps(block, column, row, inputs)]


class ByteStreamTest(harness.BinaryTestCase):
    def run_probe(self, steps, **options):
        sim = boards.Boards(KERBITSIM, model="functional", **options)
        result = sim.run(PROBE, steps)
        self.assertEqual(result.status, 0, result.stderr.decode())
        return sim, probe_lines(result)

    def test_forty_vectors_on_one_cell(self):
        inputs = bytes(v % 4 for v in range(40))
        sim, lines = self.run_probe(one_cell_run(*NA2, inputs))
        answers = bytes(0x01 if v == 3 else 0x03 for v in inputs)
        self.assertEqual(lines[-1], f"output Kerbit0 0 40 {answers.hex()}")
        self.assertEqual(sim.exchange(), [
            (">", b"\x30"), (">", b"\x60"), (">", b"\x00\x08"), (">", b"\x10\x09"),
            (">", b"\x20" + inputs[:32]), ("<", answers[:32]),
            (">", b"\x20" + inputs[32:]), ("<", answers[32:]),
        ])

    def test_seventeen_cells_by_thirty_three_vectors(self):
        rows = bytes(range(17))
        columns = bytes([9] * 17)
        inputs = bytes(range(33))
        steps = ["open", "Kerbit0", "rows", "Kerbit0", "0", rows.hex(),
                 "columns", "Kerbit0", "0", columns.hex(), "inputs", "Kerbit0", "0", inputs.hex(),
                 "output", "Kerbit0", "0"]
        sim, lines = self.run_probe(steps)
        status, count = lines[-1].split()[2:4]
        self.assertEqual((status, count), ("0", "561"))
        shape = [(d, data[0] if d == ">" else None, len(data)) for d, data in sim.exchange()]
        self.assertEqual(shape, [
            (">", 0x30, 1), (">", 0x60, 1),
            (">", 0x00, 17), (">", 0x10, 17), (">", 0x20, 33), ("<", None, 512),
            (">", 0x20, 2), ("<", None, 16),
            (">", 0x00, 2), (">", 0x10, 2), (">", 0x20, 33), ("<", None, 32),
            (">", 0x20, 2), ("<", None, 1),
        ])
        self.assertEqual(sim.packets()[2], b"\x00" + rows[:16])
        self.assertEqual(sim.packets()[6], b"\x00" + rows[16:])

    def test_inputs_of_length_zero(self):
        sim, lines = self.run_probe(one_cell_run(*NA2, b""))
        self.assertEqual(lines[-1], "output Kerbit0 0 0 -")
        self.assertEqual(sim.exchange(), [
            (">", b"\x30"), (">", b"\x60"), (">", b"\x00\x08"), (">", b"\x10\x09"), (">", b"\x20"),
        ])

    def test_block_0x80_with_bicm_on(self):
        # C17 reference cell: column 2, row 5 of block 0x80.
        sim, lines = self.run_probe(one_cell_run(0x80, 2, 5, b"\x00\x1f", bicm=1))
        self.assertEqual(sim.packets()[:2], [b"\x40", b"\x50"])
        # c17 with all inputs 0 gives 22 = 0, 23 = 0; all 1 gives 22 = 1, 23 = 0.
        self.assertEqual(lines[-1], "output Kerbit0 0 2 0103")

    def test_scripted_cell_answers_as_scripted(self):
        script = boards.Script().cell(*NA2, default=0x07, answers={2: 0x02})
        _, lines = self.run_probe(one_cell_run(*NA2, b"\x00\x01\x02", bicm=1), script=script)
        self.assertEqual(lines[-1], "output Kerbit0 0 3 070702")


class DeviceFaultTest(harness.BinaryTestCase):
    def test_short_answer_and_failing_write_give_status_20(self):
        forty = bytes(40)
        cases = [
            ("short first read", boards.Fault.short_answer(1), "> 33 20", "< 31"),
            ("short second read", boards.Fault.short_answer(2), "> 9 20", "< 7"),
            ("failing row packet", boards.Fault.fail_write(3), "> 2 0008 write-failed", None),
            ("failing input packet", boards.Fault.fail_write(6), "> 9 20", None),
        ]
        for title, fault, marked, short in cases:
            with self.subTest(title):
                sim = boards.Boards(KERBITSIM, model="functional", faults=[fault])
                steps = one_cell_run(*NA2, forty) + ["output", "Kerbit0", "0x00"]
                result = sim.run(PROBE, steps)
                lines = probe_lines(result)
                self.assertEqual(result.status, 0)
                self.assertEqual(lines[-2], "output Kerbit0 20 0 -")
                # The next exchange starts afresh and succeeds.
                self.assertEqual(lines[-1], "output Kerbit0 0 40 " + "03" * 40)
                text = [f"{l.direction} {len(l.data)} {l.data.hex()}" + (f" {l.note}" if l.note else "")
                        for l in sim.trace() if l.direction != "!"]
                self.assertTrue(any(t.startswith(marked) for t in text), text)
                if not short:
                    self.assertTrue(any(t.startswith(marked) and t.endswith(" write-failed")
                                        for t in text), text)
                else:
                    self.assertIn(short + " ", "\n".join(text) + " ")
                    self.assertTrue(any(t.endswith(" short") for t in text), text)

    def test_unplug_mid_exchange_fails_the_exchange_without_a_signal(self):
        sim = boards.Boards(KERBITSIM, model="functional", faults=[boards.Fault.unplug_after(1)])
        steps = one_cell_run(*NA2, bytes(40)) + ["output", "Kerbit0", "0", "close", "Kerbit0",
                                                 "open", "Kerbit1"]
        result = sim.run(PROBE, steps)
        self.assertEqual(result.status, 0, "the probe ends normally, not by SIGPIPE")
        lines = probe_lines(result)
        self.assertEqual(lines[-4:], ["output Kerbit0 20 0 -", "output Kerbit0 20 0 -",
                                      "close Kerbit0 0", "open Kerbit1 17 0 -"])
        self.assertEqual(sim.answers(), [b"\x03" * 32])
        self.assertIn((0, "unplug"), sim.events())


if __name__ == "__main__":
    unittest.main()
