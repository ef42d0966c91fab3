"""A board that fails or hangs mid-job loses no job: it leaves the campaign and the job runs
again on another board."""

import unittest

import boards
import harness
import sweeps


class UnplugTest(harness.BinaryTestCase):
    def test_unplugged_board_job_runs_again_on_another(self):
        vectors_text = sweeps.vectors_text(64)
        # Board 0 goes after 5 input packets: inside its first job.
        campaign = sweeps.Campaign(boards_count=3, faults=[boards.Fault.unplug_after(5, 0)])
        vectors = campaign.scratch.write("v.tst", vectors_text)
        result = campaign.run(["--circuits", "11,14", "--vectors", vectors])
        self.assertResult(result, status=0)
        self.assertRegex(result.stderr.decode(),
                         r"kerbitsweep: the board failed \(runTest::kerbitGetOutput failed\) in "
                         r"c\d\d-\w+-all; the board is taken out of the campaign, 2 left; the "
                         r"job runs again\n")
        self.assertEqual(campaign.results(),
                         sweeps.single_results(sweeps.job_names(), vectors_text))
        self.assertEqual(sorted(campaign.journal()), sorted(sweeps.job_names()))
        self.assertIn((0, "unplug"), campaign.sim.events(0))

    def test_the_last_board_failing_stops_with_the_jobs_left_for_a_resume(self):
        campaign = sweeps.Campaign(boards_count=1, faults=[boards.Fault.unplug_after(5)])
        vectors = campaign.scratch.write("v.tst", sweeps.vectors_text(64))
        result = campaign.run(["--circuits", "11", "--vectors", vectors])
        self.assertResult(result, status=1)
        self.assertIn(b"taken out of the campaign, 0 left\n", result.stderr)
        self.assertRegex(result.stderr.decode().splitlines()[-1],
                         r"^kerbitsweep: no board is left; 0 of 2 jobs are done; to resume, run: ")
        self.assertEqual(campaign.results(), {})


    def test_a_hung_board_stops_its_job_instead_of_the_campaign(self):
        campaign = sweeps.Campaign(boards_count=1, faults=[boards.Fault.stall_after(5)])
        vectors = campaign.scratch.write("v.tst", sweeps.vectors_text(64))
        result = campaign.run(["--circuits", "11", "--methods", "voltage", "--vectors", vectors,
                               "--stall-timeout", "1"], timeout=30)
        self.assertResult(result, status=1)
        self.assertRegex(result.stderr.decode(),
                         r"kerbitsweep: the board answered nothing for [12] s in c11-voltage-all; "
                         r"the board is taken out of the campaign, 0 left\n")
        self.assertRegex(result.stderr.decode().splitlines()[-1],
                         r"^kerbitsweep: no board is left; 0 of 1 jobs are done; to resume, run: ")
        self.assertEqual(sweeps.kerbittests_running(campaign.scratch.root), [])
        self.assertEqual(campaign.results(), {})


if __name__ == "__main__":
    unittest.main()
