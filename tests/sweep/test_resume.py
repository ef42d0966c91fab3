"""Interrupted campaigns, by Ctrl-C, SIGTERM or SIGKILL, resume to the same files as one that
ran through; the journal and the result files agree at every stop."""

import os
import signal
import subprocess
import time
import unittest

import harness
import sweeps

VECTORS = sweeps.vectors_text(96)  # three chunks per cell: jobs long enough to stop inside
JOBS = sweeps.job_names()


def campaign_arguments(campaign):
    vectors = campaign.scratch.write("v.tst", VECTORS)
    return ["--circuits", "11,14", "--vectors", vectors, "--parallel", "1"]


class ResumeTest(harness.BinaryTestCase):
    @classmethod
    def setUpClass(cls):
        cls.expected = sweeps.single_results(JOBS, VECTORS)

    def assertConsistent(self, campaign):
        """Every journalled job has its whole result; no result lacks its journal line."""
        results = campaign.results()
        self.assertEqual(sorted(results), sorted(campaign.journal()))
        for job, data in results.items():
            self.assertEqual(data, self.expected[job], job)

    def assertResumes(self, campaign, args):
        result = campaign.run(args)
        self.assertResult(result, status=0)
        self.assertEqual(campaign.results(), self.expected)
        self.assertEqual(sorted(campaign.journal()), sorted(JOBS))
        self.assertEqual(os.listdir(campaign.path(".partial")), [])

    def interrupt(self, signal_number, expected_status):
        campaign = sweeps.Campaign(boards_count=1)
        args = campaign_arguments(campaign)
        process = campaign.start(args)
        campaign.wait_for_journal(2, process)
        os.kill(sweeps.sweep_pid(process), signal_number)
        _, errors = process.communicate(timeout=30)
        self.assertEqual(process.returncode, expected_status, errors)
        last = errors.decode().splitlines()[-1]
        self.assertRegex(last, r"^kerbitsweep: interrupted; \d of 4 jobs are done; to resume, "
                               r"run: kerbitsweep ")
        self.assertIn("--output " + campaign.output, last)
        self.assertLess(len(campaign.journal()), 4)
        self.assertConsistent(campaign)
        self.assertEqual(sweeps.kerbittests_running(campaign.scratch.root), [])
        # Every job that had its board open closed it.
        events = [event for _, event in campaign.sim.events()]
        self.assertEqual(events.count("open"), events.count("close"))
        self.assertResumes(campaign, args)

    def test_ctrl_c_then_resume(self):
        self.interrupt(signal.SIGINT, 130)

    def test_sigterm_then_resume(self):
        self.interrupt(signal.SIGTERM, 143)

    def test_sigkill_leaves_the_journal_and_files_agreeing(self):
        campaign = sweeps.Campaign(boards_count=1)
        args = campaign_arguments(campaign)
        process = campaign.start(args)
        campaign.wait_for_journal(1, process)
        time.sleep(0.1)  # into the next job
        os.kill(sweeps.sweep_pid(process), signal.SIGKILL)
        process.communicate(timeout=30)
        # The running job died with the sweep.
        deadline = time.monotonic() + 5
        while sweeps.kerbittests_running(campaign.scratch.root) and time.monotonic() < deadline:
            time.sleep(0.02)
        self.assertEqual(sweeps.kerbittests_running(campaign.scratch.root), [])
        self.assertConsistent(campaign)
        # What the killed job had staged is cleared away by the resume.
        with open(campaign.path(".partial/.c11-current-all.tst.dead01.tmp"), "w") as file:
            file.write("half a write-back")
        self.assertResumes(campaign, args)

    def test_a_finished_campaign_runs_nothing_again(self):
        campaign = sweeps.Campaign(boards_count=2)
        args = campaign_arguments(campaign)
        self.assertResult(campaign.run(args), status=0)
        before = {job: os.stat(campaign.path(job + ".tst")).st_mtime_ns for job in JOBS}
        again = campaign.run(args)
        self.assertResult(again, status=0)
        self.assertIn(b"4 of 4 jobs are done", again.stderr)
        self.assertEqual({job: os.stat(campaign.path(job + ".tst")).st_mtime_ns for job in JOBS},
                         before)


if __name__ == "__main__":
    unittest.main()
