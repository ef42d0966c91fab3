"""Progress per chip and in total: status lines redrawn on a terminal, one plain line per job
otherwise, nothing but errors with --quiet."""

import os
import pty
import re
import select
import unittest

import harness
import sweeps

ARGS = ["--circuits", "11,14", "--methods", "voltage"]


class ProgressTest(harness.BinaryTestCase):
    def campaign(self):
        campaign = sweeps.Campaign(boards_count=2)
        vectors = campaign.scratch.write("v.tst", sweeps.vectors_text(64))
        return campaign, [*ARGS, "--vectors", vectors]

    def test_plain_lines_without_a_terminal(self):
        campaign, args = self.campaign()
        result = campaign.run(args)
        self.assertResult(result, stdout="", status=0)
        lines = result.stderr.decode().splitlines()
        done = [line for line in lines if line.startswith("[")]
        self.assertEqual(len(done), 4)
        self.assertRegex(done[0], r"^\[1/4\] kerbit[01] c11-voltage-all done: 10 cells in "
                                  r"\d+\.\d\d s \(kerbit[01]: 1/2\), about \d+ s left$")
        self.assertRegex(done[3], r"^\[4/4\] kerbit[01] c14-voltage-all done: 6 cells in "
                                  r"\d+\.\d\d s \(kerbit[01]: 2/2\)$")
        self.assertNotIn("\x1b", result.stderr.decode())

    def test_quiet_prints_nothing(self):
        campaign, args = self.campaign()
        self.assertResult(campaign.run([*args, "--quiet"]), stdout="", stderr="", status=0)

    def test_status_block_on_a_terminal(self):
        campaign, args = self.campaign()
        master, slave = pty.openpty()
        process = campaign.start(args, stderr=slave)
        os.close(slave)
        screen = b""
        while True:
            ready, _, _ = select.select([master], [], [], 30)
            if not ready:
                break
            try:
                chunk = os.read(master, 4096)
            except OSError:
                break  # the terminal's last holder has gone
            if not chunk:
                break
            screen += chunk
        process.communicate(timeout=30)
        os.close(master)
        self.assertEqual(process.returncode, 0, screen)
        text = screen.decode()
        # The block: a line per running job, then the total; each redraw goes back over it.
        self.assertRegex(text, r"  kerbit[01] c1[14]-voltage-all +cell +\d+/(10|6) +\d+ s  "
                               r"kerbit[01]: \d/2\r?\n")
        totals = re.findall(r"jobs (\d)/4, cells (\d+)/32 \(\d+ %\), about \d+ s left", text)
        self.assertTrue(totals, text)
        self.assertEqual(totals[0][0], "0")
        self.assertIn("\x1b[J", text)
        self.assertNotRegex(text, r"\[\d/4\] ")  # no plain lines on a terminal
        self.assertTrue(text.rstrip().endswith("results in " + campaign.output), text[-300:])


if __name__ == "__main__":
    unittest.main()
