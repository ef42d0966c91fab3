"""A campaign over several boards writes what single kerbittest runs of its jobs write."""

import os
import unittest

import harness
import sweeps


class CampaignTest(harness.BinaryTestCase):
    def test_results_over_four_boards_equal_single_runs(self):
        campaign = sweeps.Campaign(boards_count=4)
        vectors = campaign.scratch.write("v.tst", sweeps.vectors_text(40))
        result = campaign.run(["--circuits", "11,14", "--vectors", vectors])
        self.assertResult(result, status=0)
        jobs = sweeps.job_names()
        self.assertEqual(campaign.results(), sweeps.single_results(jobs, sweeps.vectors_text(40)))
        self.assertEqual(sorted(campaign.journal()), sorted(jobs))
        # Each job's console text is kept beside its result.
        for job in jobs:
            with open(campaign.path(job + ".log"), "rb") as file:
                text = file.read()
            self.assertIn(b"40 vector(s) read\n", text, job)
            self.assertIn(b"Writing TST file: '", text, job)
        # The jobs were spread over the boards, one job per board at a time.
        boards_used = {line.node for line in campaign.sim.trace()
                       if line.direction == ">" and line.data[:1] == b"\x20"}
        self.assertGreater(len(boards_used), 1)
        with open(campaign.path("index.html")) as file:
            page = file.read()
        self.assertIn("<th>voltage</th><th>current</th>", page)
        self.assertIn("<td>11</td><td>NA2</td>", page)

    def test_exhaustive_vectors_are_written_per_circuit(self):
        campaign = sweeps.Campaign(boards_count=2)
        result = campaign.run(["--circuits", "14", "--methods", "voltage", "--saf",
                               "--exhaustive"])
        self.assertResult(result, status=0)
        with open(campaign.path("vectors/c14-exhaustive.tst")) as file:
            self.assertEqual(file.read(), harness.tst_text(["0", "1"]))
        self.assertEqual(list(campaign.results()), ["c14-voltage-saf"])
        self.assertIn(b"\n.COVERAGE\n", campaign.results()["c14-voltage-saf"])

    def test_a_malformed_vector_file_stops_the_campaign(self):
        campaign = sweeps.Campaign(boards_count=2)
        vectors = campaign.scratch.write("v.tst", harness.tst_text(["01", "10"], count=5))
        result = campaign.run(["--circuits", "11,14", "--vectors", vectors])
        self.assertResult(result, stdout="", status=1)
        self.assertRegex(result.stderr.decode(),
                         r"kerbitsweep: kerbittest refused the vector file of c1[14]-\w+-all "
                         r"\(exit 14\); see .*\.log\n")
        self.assertRegex(result.stderr.decode().splitlines()[-1],
                         r"^kerbitsweep: stopped; 0 of 4 jobs are done; to resume, run: ")
        self.assertEqual(campaign.results(), {})
        self.assertEqual(campaign.journal(), [])

    def test_help_and_version(self):
        help_text = harness.run(sweeps.KERBITSWEEP, ["--help"])
        self.assertResult(help_text, stderr="", status=0)
        self.assertIn(b"Examples:\n", help_text.stdout)
        self.assertLessEqual(max(len(line) for line in help_text.stdout.splitlines()), 80)
        version = harness.run(sweeps.KERBITSWEEP, ["--version"])
        self.assertResult(version, stderr="", status=0)
        self.assertRegex(version.stdout, rb"^kerbitsweep \d+\.\d+\.\d+\n$")


if __name__ == "__main__":
    unittest.main()
