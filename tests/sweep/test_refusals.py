"""Bad input gets a one-line message and starts nothing; a changed campaign is refused
unless --restart; a second sweep on a folder in use is refused."""

import fcntl
import os
import unittest

import boards
import harness
import sweeps


class RefusalTest(harness.BinaryTestCase):
    def refused(self, campaign, args, status, message, **options):
        result = campaign.run(args, **options)
        self.assertResult(result, stdout="", status=status)
        self.assertRegex(result.stderr.decode(), "^kerbitsweep: " + message)
        self.assertLessEqual(len(result.stderr.decode().splitlines()), 2)  # usage: + "Try"
        # No job ran: no board saw an input packet.
        self.assertFalse([l for l in campaign.sim.trace()
                          if l.direction == ">" and l.data[:1] == b"\x20"])
        return result

    def test_bad_input_starts_nothing(self):
        cases = [
            ("no board", {"boards_count": 0}, ["--exhaustive"], 1,
             r"no Kerbit board found \(kerbittest -devlist lists none\)\n$"),
            ("unknown circuit", {}, ["--circuits", "11,18", "--exhaustive"], 2,
             r"unknown circuit 18 \(circuits are 0 to 17, as kerbittest -list shows\)\n$"),
            ("malformed list", {}, ["--circuits", "11-", "--exhaustive"], 2,
             r"--circuits: '11-' is not a circuit number or a range such as 0-17\n"
             r"Try 'kerbitsweep --help'.\n$"),
            ("unreadable vectors", {}, ["--vectors", "/nonexistent/v.tst"], 1,
             r"cannot read /nonexistent/v.tst: No such file or directory\n$"),
            ("no vectors", {}, [], 2, r"no vectors: give --vectors FILE or --exhaustive\n"),
            ("bad kerbittest", {}, ["--exhaustive", "--kerbittest", "/nonexistent"], 1,
             r"--kerbittest: /nonexistent is not an executable file\n$"),
        ]
        for title, setup, args, status, message in cases:
            with self.subTest(title):
                campaign = sweeps.Campaign(**setup)
                self.refused(campaign, args, status, message)
                self.assertFalse(os.path.exists(campaign.output))

    def test_a_folder_that_is_no_campaign_is_left_alone(self):
        campaign = sweeps.Campaign()
        os.mkdir(campaign.output)
        with open(campaign.path("notes.txt"), "w") as file:
            file.write("mine")
        self.refused(campaign, ["--exhaustive"], 1,
                     f"{campaign.output} is neither a campaign folder nor empty\n$")
        self.assertEqual(os.listdir(campaign.output), ["notes.txt"])

    def test_changed_options_or_vectors_are_refused_unless_restart(self):
        campaign = sweeps.Campaign(boards_count=2)
        vectors = campaign.scratch.write("v.tst", sweeps.vectors_text(8))
        args = ["--circuits", "14", "--vectors", vectors]
        self.assertResult(campaign.run(args), status=0)
        first = campaign.results()

        self.refused(campaign, ["--circuits", "11,14", "--methods", "voltage", "--vectors",
                                vectors], 1,
                     f"{campaign.output} holds a campaign started otherwise: circuits 14 are now "
                     "11,14; methods voltage,current are now voltage. Give the same options to "
                     "resume it, or --restart to start it over\n$")
        campaign.scratch.write("v.tst", sweeps.vectors_text(9))
        self.refused(campaign, args, 1, ".*the vector file differs from the one it was started "
                                        "with")
        self.assertEqual(campaign.results(), first)

        restarted = campaign.run([*args, "--restart"])
        self.assertResult(restarted, status=0)
        self.assertEqual(campaign.results(),
                         sweeps.single_results(sweeps.job_names((14,)), sweeps.vectors_text(9)))

    def test_a_folder_in_use_is_refused(self):
        campaign = sweeps.Campaign()
        os.mkdir(campaign.output)
        with open(campaign.path(".lock"), "w") as lock:
            lock.write("4242\n")
            lock.flush()
            fcntl.flock(lock, fcntl.LOCK_EX)
            self.refused(campaign, ["--exhaustive"], 1,
                         f"{campaign.output} is in use by another kerbitsweep "
                         r"\(process 4242\)\n$")
        self.assertEqual(os.listdir(campaign.output), [".lock"])


if __name__ == "__main__":
    unittest.main()
