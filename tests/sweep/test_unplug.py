"""A board that fails or hangs mid-job loses no job. In pool mode the job runs again on another
board; per chip the chip's remaining jobs wait for a resume and the sweep exits 1 naming them.
Never "all jobs are done" with a result missing."""

import unittest

import boards
import harness
import sweeps

VECTORS = sweeps.vectors_text(64)


class UnplugTest(harness.BinaryTestCase):
    def test_pool_a_failed_boards_job_runs_again_on_another(self):
        # Board 0 goes after 5 input packets: inside its first job.
        campaign = sweeps.Campaign(boards_count=3, faults=[boards.Fault.unplug_after(5, 0)])
        vectors = campaign.scratch.write("v.tst", VECTORS)
        result = campaign.run(["--pool", "--circuits", "11,14", "--vectors", vectors])
        self.assertResult(result, status=0)
        self.assertRegex(result.stderr.decode(),
                         r"kerbitsweep: a device read failed in c\d\d-\w+-all on kerbit0; the "
                         r"board is taken out of the campaign, 2 left; the job runs again\n")
        self.assertEqual(campaign.results(), sweeps.single_results(sweeps.job_names(), VECTORS))
        journal = dict(campaign.journal())
        self.assertEqual(sorted(journal), sorted(sweeps.job_names()))
        self.assertNotIn("kerbit0", journal.values())
        self.assertIn((0, "unplug"), campaign.sim.events(0))

    def test_per_chip_a_failed_board_leaves_its_chips_jobs_for_a_resume(self):
        campaign = sweeps.Campaign(boards_count=2, faults=[boards.Fault.unplug_after(5, 1)])
        vectors = campaign.scratch.write("v.tst", VECTORS)
        result = campaign.run(["--circuits", "11,14", "--vectors", vectors])
        self.assertResult(result, status=1)
        errors = result.stderr.decode()
        self.assertRegex(errors, r"kerbitsweep: a device read failed in kerbit1 c\d\d-\w+-all; the "
                                 r"board is taken out of the campaign; chip kerbit1 has 4 job\(s\) "
                                 r"left for a resume\n")
        self.assertRegex(errors.splitlines()[-1],
                         r"^kerbitsweep: 4 job\(s\) not done: kerbit1: c1.*; 4 of 8 jobs are "
                         r"done; to resume, run: ")
        self.assertNotIn("all 8 jobs are done", errors)
        # The healthy chip is whole; the failed one has nothing half done in its folder.
        self.assertEqual(campaign.results("kerbit0"),
                         sweeps.single_results(sweeps.job_names(), VECTORS))
        self.assertEqual(campaign.results("kerbit1"), {})

    def test_a_stall_with_two_boards(self):
        for pool in (True, False):
            with self.subTest(pool=pool):
                campaign = sweeps.Campaign(boards_count=2,
                                           faults=[boards.Fault.stall_after(5, 0)])
                vectors = campaign.scratch.write("v.tst", VECTORS)
                # Long enough that a healthy board on a loaded machine is never taken for a hung one.
                args = ["--circuits", "11", "--vectors", vectors, "--stall-timeout", "2"]
                result = campaign.run(["--pool", *args] if pool else args, timeout=30)
                errors = result.stderr.decode()
                self.assertEqual(sweeps.workers_running(campaign.scratch.root), [])
                if pool:
                    # The stalled job finishes on the healthy board.
                    self.assertResult(result, status=0)
                    self.assertRegex(errors, r"kerbitsweep: the board answered nothing for [234] s "
                                             r"in c11-\w+-all on kerbit0; the board is taken out "
                                             r"of the campaign, 1 left; the job runs again\n")
                    self.assertEqual(dict(campaign.journal()),
                                     {"c11-voltage-all": "kerbit1", "c11-current-all": "kerbit1"})
                    self.assertIn("kerbitsweep: all 2 jobs are done", errors)
                else:
                    self.assertResult(result, status=1)
                    self.assertRegex(errors, r"kerbitsweep: the board answered nothing for [234] "
                                             r"s in kerbit0 c11-\w+-all; the board is taken out "
                                             r"of the campaign; chip kerbit0 has 2 job\(s\) left")
                    self.assertRegex(errors.splitlines()[-1],
                                     r"^kerbitsweep: 2 job\(s\) not done: kerbit0: c11-\w+-all, "
                                     r"c11-\w+-all; 2 of 4 jobs are done")
                    self.assertEqual(sorted(campaign.results("kerbit1")),
                                     ["c11-current-all", "c11-voltage-all"])

    def test_the_last_board_failing_stops_with_the_jobs_left_for_a_resume(self):
        campaign = sweeps.Campaign(boards_count=1, faults=[boards.Fault.unplug_after(5)])
        vectors = campaign.scratch.write("v.tst", VECTORS)
        result = campaign.run(["--pool", "--circuits", "11", "--vectors", vectors])
        self.assertResult(result, status=1)
        self.assertIn(b"taken out of the campaign, 0 left\n", result.stderr)
        self.assertRegex(result.stderr.decode().splitlines()[-1],
                         r"^kerbitsweep: 2 job\(s\) not done: c11-\w+-all, c11-\w+-all; 0 of 2 "
                         r"jobs are done; to resume, run: ")
        self.assertEqual(campaign.results(), {})


if __name__ == "__main__":
    unittest.main()
