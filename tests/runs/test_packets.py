"""The byte stream of a defect-testing run, read from the virtual board's packet trace."""

import unittest

import harness
import runs

NA2 = 11


class PacketsTest(runs.RunTestCase):
    def expected_exchange(self, circuit, vectors, bicm):
        """Per cell in test order and per chunk of at most 32 vectors: block select, BiCM
        switch, row, column and input packets, then one answer byte per vector."""
        block, _, _ = runs.cell_address(circuit, 0)
        select = bytes([0x30 if block == 0x00 else 0x40])
        switch = bytes([0x50 if bicm else 0x60])
        inputs = bytes(int(v, 2) for v in vectors)
        exchange = []
        for cell in range(runs.CELL_COUNTS[circuit]):  # the reference cell 0 first
            _, column, row = runs.cell_address(circuit, cell)
            for start in range(0, len(inputs), 32):
                chunk = inputs[start:start + 32]
                exchange += [(">", select), (">", switch), (">", bytes([0x00, row])),
                             (">", bytes([0x10, column])), (">", bytes([0x20]) + chunk),
                             ("<", bytes(runs.reference_answer(circuit, v) for v in chunk))]
        return exchange

    def test_each_chunk_sends_the_cell_address_and_inputs_and_reads_one_byte_per_vector(self):
        vectors = runs.exhaustive(2, 40)  # two chunks: 32 and 8 vectors
        files = {"vectors.tst": harness.tst_text(vectors)}
        for circuit in (NA2, 12):
            for bicm in (False, True):
                with self.subTest(circuit=circuit, bicm=bicm):
                    args = ["-quiet", "-circuit", str(circuit), "-all_defects"]
                    args += ["-bicm"] if bicm else []
                    run = runs.run_tool([*args, "vectors.tst"], files,
                                        script=runs.chip_script(circuit, {}))
                    self.assertEqual(run.result.status, 0, run.result.stderr)
                    self.assertEqual(run.sim.exchange(),
                                     self.expected_exchange(circuit, vectors, bicm))
                    self.assertEqual(run.sim.events(), [(0, "open"), (0, "close")])

    def test_chunks_are_paced_at_least_10_ms_apart(self):
        # The pause lies between storing a chunk and the exchange that sends it.
        files = {"vectors.tst": harness.tst_text(runs.exhaustive(2, 70))}
        run = runs.run_tool(["-quiet", "-circuit", str(NA2), "-table", "-single_defect", "0",
                             "vectors.tst"], files, script=runs.chip_script(NA2, {}))
        selects = [line.time for line in run.sim.trace() if line.data == b"\x30"]
        self.assertEqual(len(selects), 3)
        opened = run.sim.trace()[0]
        self.assertEqual(opened.note, "open")
        previous = opened.time
        for time in selects:
            self.assertGreaterEqual(time - previous, 10_000)
            previous = time


if __name__ == "__main__":
    unittest.main()
