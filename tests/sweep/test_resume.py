"""Interrupted campaigns, by Ctrl-C, SIGTERM or SIGKILL at any moment, resume to the same files
as one that ran through; the journal and the result files agree at every stop. A chip that is
absent is named, and its jobs run once it is back."""

import os
import random
import signal
import time
import unittest

import harness
import sweeps

VECTORS = sweeps.vectors_text(96)  # three chunks per cell: jobs long enough to stop inside
JOBS = sweeps.job_names()
# Trials of SIGKILL at a random moment; the seed is printed so that a failure can be replayed.
KILL_TRIALS = int(os.environ.get("SWEEP_KILL_TRIALS", "5"))


def campaign_arguments(campaign, *extra):
    vectors = campaign.scratch.write("v.tst", VECTORS)
    return ["--circuits", "11,14", "--vectors", vectors, *extra]


class ResumeTest(harness.BinaryTestCase):
    @classmethod
    def setUpClass(cls):
        cls.expected = sweeps.single_results(JOBS, VECTORS)

    def assertConsistent(self, campaign, chips=("kerbit0",), killed=False):
        """Every journalled job has its whole result; no result lacks its journal line, except
        after SIGKILL those whose lines the sweep had not written yet (a resume moves them
        aside and runs them again). Every result there is whole."""
        journal = set(campaign.journal())
        for chip in chips:
            results = campaign.results(chip)
            journalled = sorted(job for c, job in journal if c == chip)
            if killed:
                self.assertTrue(set(journalled) <= set(results), (journalled, sorted(results)))
            else:
                self.assertEqual(sorted(results), journalled)
            for job, data in results.items():
                self.assertEqual(data, self.expected[job], job)

    def assertResumes(self, campaign, args, chips=("kerbit0",)):
        result = campaign.run(args)
        self.assertResult(result, status=0)
        for chip in chips:
            self.assertEqual(campaign.results(chip), self.expected)
        self.assertEqual(sorted(set(campaign.journal())),
                         sorted((chip, job) for chip in chips for job in JOBS))
        self.assertEqual(os.listdir(campaign.path(".partial")), [])
        return result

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
        self.assertEqual(sweeps.workers_running(campaign.scratch.root), [])
        # The board was opened once, and closed.
        events = [event for _, event in campaign.sim.events()]
        self.assertEqual(events.count("open"), events.count("close"))
        self.assertResumes(campaign, args)

    def test_ctrl_c_then_resume(self):
        self.interrupt(signal.SIGINT, 130)

    def test_sigterm_then_resume(self):
        self.interrupt(signal.SIGTERM, 143)

    def test_a_signal_during_the_setup_stops_it_at_once(self):
        for delay in (0, 0.01, 0.03):
            with self.subTest(delay=delay):
                campaign = sweeps.Campaign(boards_count=2)
                args = campaign_arguments(campaign)
                process = campaign.start(args)
                sweep = sweeps.sweep_pid(process)
                time.sleep(delay)
                os.kill(sweep, signal.SIGTERM)
                started = time.monotonic()
                process.communicate(timeout=30)
                self.assertEqual(process.returncode, 143)
                self.assertLess(time.monotonic() - started, 5)
                self.assertEqual(sweeps.workers_running(campaign.scratch.root), [])
                if os.path.exists(campaign.path("chips")):
                    self.assertConsistent(campaign, ("kerbit0", "kerbit1"), killed=True)

    def test_sigkill_at_random_moments_then_resume(self):
        seed = int(os.environ.get("SWEEP_KILL_SEED", str(time.time_ns())))
        draw = random.Random(seed)
        for trial in range(KILL_TRIALS):
            with self.subTest(trial=trial, seed=seed):
                campaign = sweeps.Campaign(boards_count=2)
                args = campaign_arguments(campaign)
                process = campaign.start(args)
                sweep = sweeps.sweep_pid(process)
                # Anywhere from the setup to the last job (the campaign takes about 0.5 s).
                time.sleep(draw.uniform(0, 0.6))
                try:
                    os.kill(sweep, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                process.communicate(timeout=30)
                deadline = time.monotonic() + 5
                while sweeps.workers_running(campaign.scratch.root) and time.monotonic() < deadline:
                    time.sleep(0.02)
                # The workers died with the sweep.
                self.assertEqual(sweeps.workers_running(campaign.scratch.root), [])
                if os.path.exists(campaign.path("chips")):
                    self.assertConsistent(campaign, ("kerbit0", "kerbit1"), killed=True)
                self.assertResumes(campaign, args, ("kerbit0", "kerbit1"))

    def test_a_result_the_journal_lacks_is_moved_aside_and_run_again(self):
        campaign = sweeps.Campaign(boards_count=1)
        args = campaign_arguments(campaign)
        self.assertResult(campaign.run(args), status=0)
        # A sweep killed between a result's move and its journal line; and a half write-back.
        with open(campaign.path("journal")) as file:
            lines = file.readlines()
        with open(campaign.path("journal"), "w") as file:
            file.writelines(lines[:-1])
            file.write(lines[-1][:7])
        lost = lines[-1].split()[2]
        os.makedirs(campaign.path(".partial/kerbit0"), exist_ok=True)
        with open(campaign.path(f".partial/kerbit0/.{lost}.tst.dead01abcdef.tmp"), "w") as file:
            file.write("half a write-back")
        result = self.assertResumes(campaign, args)
        self.assertIn(f"kerbitsweep: {campaign.path('kerbit0/' + lost + '.tst')} has no journal "
                      "line; moved into .partial/ and run again\n", result.stderr.decode())
        with open(campaign.path("journal")) as file:
            self.assertTrue(all(line.startswith("done kerbit0 c1") for line in file))

    def test_a_finished_campaign_runs_nothing_again(self):
        campaign = sweeps.Campaign(boards_count=2)
        args = campaign_arguments(campaign)
        self.assertResult(campaign.run(args), status=0)
        before = {job: os.stat(campaign.path("kerbit1/" + job + ".tst")).st_mtime_ns
                  for job in JOBS}
        again = campaign.run(args)
        self.assertResult(again, status=0)
        self.assertIn(b"8 of 8 jobs are done", again.stderr)
        self.assertEqual({job: os.stat(campaign.path("kerbit1/" + job + ".tst")).st_mtime_ns
                          for job in JOBS}, before)

    def test_an_absent_chip_is_named_and_its_jobs_run_once_it_is_back(self):
        both = sweeps.Campaign(boards_count=2)
        args = campaign_arguments(both)
        process = both.start(args)
        both.wait_for_journal(1, process)
        os.kill(sweeps.sweep_pid(process), signal.SIGINT)
        process.communicate(timeout=30)

        # Only the board at node 0 is there now; a new board at node 5 is left alone.
        one = sweeps.Campaign(nodes=[0, 5])
        result = one.sim.run(sweeps.KERBITSWEEP, both.arguments(args), timeout=60)
        self.assertEqual(result.status, 1, result.stderr)
        errors = result.stderr.decode()
        self.assertIn("kerbitsweep: chip kerbit1 (/dev/kerbit1) is absent; its jobs wait until "
                      "it is back\n", errors)
        self.assertIn("kerbitsweep: the board at /dev/kerbit5 is not in the campaign; left alone "
                      "(--add-chips adds it)\n", errors)
        self.assertRegex(errors.splitlines()[-1],
                         r"^kerbitsweep: \d job\(s\) not done: kerbit1 \(absent\): c1.*; \d of 8 "
                         r"jobs are done; to resume, run: ")
        self.assertEqual(both.results("kerbit0"), self.expected)
        self.assertFalse([l for l in one.sim.trace() if l.node == 5 and l.direction == ">"])

        # Both back: the campaign completes; with --add-chips the new board joins.
        self.assertResumes(both, args, ("kerbit0", "kerbit1"))
        joined = sweeps.Campaign(nodes=[0, 1, 5])
        result = joined.sim.run(sweeps.KERBITSWEEP, both.arguments([*args, "--add-chips"]),
                                timeout=60)
        self.assertResult(result, status=0)
        self.assertEqual(both.results("kerbit5"), self.expected)
        self.assertEqual([chip[0] for chip in both.chips()], ["kerbit0", "kerbit1", "kerbit5"])


if __name__ == "__main__":
    unittest.main()
