"""Campaigns per chip and in pool mode write what single kerbittest runs of their jobs write,
on the board of the same path, and record the chips they ran on."""

import os
import unittest

import harness
import sweeps

VARIED = ["--variation=0.1", "--seed=3"]


class CampaignTest(harness.BinaryTestCase):
    def test_each_chip_equals_single_runs_on_the_board_of_its_path(self):
        # The chip model itself, boards that differ: a chip's results are its board's alone.
        campaign = sweeps.Campaign(boards_count=4, script=None, sim_options=VARIED)
        vectors = campaign.scratch.write("v.tst", sweeps.vectors_text(40))
        result = campaign.run(["--circuits", "14", "--vectors", vectors])
        self.assertResult(result, status=0)
        jobs = sweeps.job_names((14,))
        self.assertEqual(sorted(campaign.journal()),
                         sorted((f"kerbit{n}", job) for n in range(4) for job in jobs))
        for n in range(4):
            with self.subTest(chip=n):
                expected = sweeps.single_results(jobs, sweeps.vectors_text(40),
                                                 device=f"Kerbit{n}", boards_count=4,
                                                 script=None, sim_options=VARIED)
                self.assertEqual(campaign.results(f"kerbit{n}"), expected)
        self.assertEqual(campaign.chips(),
                         [[f"kerbit{n}", f"/dev/kerbit{n}", "model=netlist", "variation=0.1",
                           "seed=3", f"chip={n}"] for n in range(4)])
        with open(campaign.path("kerbit2/c14-current-all.log"), "rb") as file:
            text = file.read()
        self.assertIn(b"40 vector(s) read\n", text)
        self.assertIn(b"Writing TST file: 'c14-current-all.tst'\n", text)
        with open(campaign.path("plan")) as file:
            self.assertEqual(file.read(), "c14-voltage-all\nc14-current-all\n")
        with open(campaign.path("index.html")) as file:
            page = file.read()
        self.assertIn("<h2>Chip kerbit3</h2>", page)
        self.assertEqual(os.listdir(campaign.path(".partial")), [])

    def test_chips_named_by_the_user(self):
        campaign = sweeps.Campaign(boards_count=2)
        labels = campaign.scratch.write("labels.txt", "# our lot\n/dev/kerbit1 lot4-07\n")
        vectors = campaign.scratch.write("v.tst", sweeps.vectors_text(8))
        result = campaign.run(["--circuits", "14", "--methods", "voltage", "--vectors", vectors,
                               "--chips", labels])
        self.assertResult(result, status=0)
        self.assertEqual([chip[:2] for chip in campaign.chips()],
                         [["kerbit0", "/dev/kerbit0"], ["lot4-07", "/dev/kerbit1"]])
        self.assertEqual(list(campaign.results("lot4-07")), ["c14-voltage-all"])
        listing = campaign.sim.run(sweeps.KERBITSWEEP, ["--list-chips", "--chips", labels])
        self.assertResult(listing, stderr="", status=0)
        self.assertEqual(listing.stdout.decode().splitlines(),
                         ["kerbit0 /dev/kerbit0 model=script variation=0 seed=0 chip=0",
                          "lot4-07 /dev/kerbit1 model=script variation=0 seed=0 chip=1"])

    def test_pool_mode_spreads_one_campaign_and_records_the_boards(self):
        campaign = sweeps.Campaign(boards_count=4)
        vectors = campaign.scratch.write("v.tst", sweeps.vectors_text(40))
        result = campaign.run(["--pool", "--circuits", "11,14", "--vectors", vectors])
        self.assertResult(result, status=0)
        jobs = sweeps.job_names()
        self.assertEqual(campaign.results(), sweeps.single_results(jobs, sweeps.vectors_text(40)))
        journal = dict(campaign.journal())
        self.assertEqual(sorted(journal), sorted(jobs))
        self.assertTrue(set(journal.values()) <= {f"kerbit{n}" for n in range(4)})
        self.assertGreater(len(set(journal.values())), 1)
        # Each result's board ran it: its input packets reached that node.
        for job, board in journal.items():
            self.assertRegex(board, r"^kerbit\d$")
        boards_used = {line.node for line in campaign.sim.trace()
                       if line.direction == ">" and line.data[:1] == b"\x20"}
        self.assertEqual(boards_used, {int(b[-1]) for b in journal.values()})
        with open(campaign.path("index.html")) as file:
            page = file.read()
        self.assertIn("<th>voltage</th><th>current</th>", page)
        self.assertIn("<td>11</td><td>NA2</td>", page)

    def test_exhaustive_vectors_are_written_per_circuit(self):
        campaign = sweeps.Campaign(boards_count=1)
        result = campaign.run(["--circuits", "14", "--methods", "voltage", "--saf",
                               "--exhaustive"])
        self.assertResult(result, status=0)
        with open(campaign.path("vectors/c14-exhaustive.tst")) as file:
            self.assertEqual(file.read(), harness.tst_text(["0", "1"]))
        self.assertEqual(list(campaign.results("kerbit0")), ["c14-voltage-saf"])
        self.assertIn(b"\n.COVERAGE\n", campaign.results("kerbit0")["c14-voltage-saf"])

    def test_a_malformed_vector_file_is_refused_before_anything_starts(self):
        campaign = sweeps.Campaign(boards_count=2)
        vectors = campaign.scratch.write("v.tst", harness.tst_text(["01", "10"], count=5))
        result = campaign.run(["--circuits", "11,14", "--vectors", vectors])
        self.assertResult(result, stdout="", status=1)
        self.assertRegex(result.stderr.decode(),
                         r"^kerbitsweep: .*v\.tst: Error at line \d+: .*\(as kerbittest reads it "
                         r"for circuit 11\)\n$")
        self.assertFalse(os.path.exists(campaign.output))

    def test_help_and_version(self):
        help_text = harness.run(sweeps.KERBITSWEEP, ["--help"])
        self.assertResult(help_text, stderr="", status=0)
        self.assertIn(b"Examples:\n", help_text.stdout)
        self.assertIn(b"--pool", help_text.stdout)
        self.assertLessEqual(max(len(line) for line in help_text.stdout.splitlines()), 80)
        version = harness.run(sweeps.KERBITSWEEP, ["--version"])
        self.assertResult(version, stderr="", status=0)
        self.assertRegex(version.stdout, rb"^kerbitsweep \d+\.\d+\.\d+\n$")


if __name__ == "__main__":
    unittest.main()
