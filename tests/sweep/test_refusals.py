"""Bad input gets a one-line message and starts nothing; a changed campaign is refused
unless --restart; a second sweep on a folder in use is refused; and a campaign folder that was
tampered with (links, FIFOs, devices, an unreadable journal, another user's folder) is refused
with every file inside and outside it left as it was."""

import fcntl
import os
import shutil
import signal
import stat
import subprocess
import time
import unittest

import harness
import sweeps

NOBODY = 65534


def snapshot(root):
    """Every entry under `root`, links not followed: type, mode, owner, mtime and content."""
    found = {}
    for folder, folders, files in os.walk(root):
        for name in folders + files:
            path = os.path.join(folder, name)
            status = os.lstat(path)
            if stat.S_ISLNK(status.st_mode):
                content = os.readlink(path).encode()
            elif stat.S_ISREG(status.st_mode):
                with open(path, "rb") as file:
                    content = file.read()
            else:
                content = b""
            found[os.path.relpath(path, root)] = (stat.S_IFMT(status.st_mode), status.st_mode,
                                                  status.st_uid, status.st_mtime_ns, content)
    return found


class RefusalTest(harness.BinaryTestCase):
    def refused(self, campaign, args, status, message, **options):
        result = campaign.run(args, timeout=20, **options)
        self.assertResult(result, stdout="", status=status)
        self.assertRegex(result.stderr.decode(), "^kerbitsweep: " + message)
        self.assertLessEqual(len(result.stderr.decode().splitlines()), 2)  # usage: + "Try"
        # No job ran: no board saw an input packet.
        self.assertFalse([l for l in campaign.sim.trace()
                          if l.direction == ">" and l.data[:1] == b"\x20"])
        return result

    def test_bad_input_starts_nothing(self):
        fifo = harness.Folder(prefix="sweep-fifo-")
        os.mkfifo(fifo.path("v.tst"))
        cases = [
            ("no board", {"boards_count": 0}, ["--exhaustive"], 1,
             r"no Kerbit board found\n$"),
            ("unknown circuit", {}, ["--circuits", "11,18", "--exhaustive"], 2,
             r"unknown circuit 18 \(circuits are 0 to 17\)\n$"),
            ("malformed list", {}, ["--circuits", "11-", "--exhaustive"], 2,
             r"--circuits: '11-' is not a circuit number or a range such as 0-17\n"
             r"Try 'kerbitsweep --help' for more information.\n$"),
            ("unreadable vectors", {}, ["--vectors", "/nonexistent/v.tst"], 1,
             r"cannot read /nonexistent/v.tst: No such file or directory\n$"),
            ("a FIFO as vectors", {}, ["--vectors", fifo.path("v.tst")], 1,
             fifo.path("v.tst") + r" is no plain file; only a plain file is read\n$"),
            ("/dev/zero as vectors", {}, ["--vectors", "/dev/zero"], 1,
             r"/dev/zero is no plain file; only a plain file is read\n$"),
            ("no vectors", {}, [], 2, r"no vectors: give --vectors FILE or --exhaustive\n"),
            ("bad kerbitreport", {}, ["--exhaustive", "--kerbitreport", "/nonexistent"], 1,
             r"--kerbitreport: /nonexistent is not an executable file\n$"),
            ("bad chip name", {}, ["--exhaustive", "--chips", "/dev/null"], 1,
             r"--chips: /dev/null is no plain file"),
        ]
        for title, setup, args, status, message in cases:
            with self.subTest(title):
                campaign = sweeps.Campaign(**setup)
                self.refused(campaign, args, status, message)
                self.assertFalse(os.path.exists(campaign.output))

    def test_chip_names_that_cannot_name_a_folder_are_refused(self):
        for text, message in [
                ("/dev/kerbit0 reports\n", r"line 1: 'reports': 'reports' is a name the "
                                           r"campaign folder uses itself"),
                ("/dev/kerbit0 ../up\n", r"line 1: '../up': a chip name has only letters"),
                ("/dev/kerbit0 .hidden\n", r"line 1: '.hidden': a chip name does not start"),
                ("/dev/kerbit0 a\n/dev/kerbit1 a\n", r"line 2: the path or the name was given "
                                                     r"before")]:
            with self.subTest(text):
                campaign = sweeps.Campaign()
                labels = campaign.scratch.write("labels.txt", text)
                self.refused(campaign, ["--exhaustive", "--chips", labels], 2,
                             "--chips: " + labels + ": " + message)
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
        first = campaign.results("kerbit1")

        self.refused(campaign, ["--circuits", "11,14", "--methods", "voltage", "--vectors",
                                vectors], 1,
                     f"{campaign.output} holds a campaign started otherwise: circuits 14 are now "
                     "11,14; methods voltage,current are now voltage. Give the same options to "
                     "resume it, or --restart to start it over\n$")
        self.refused(campaign, [*args, "--pool"], 1,
                     ".*it ran every chip's campaign \\(no --pool\\)")
        campaign.scratch.write("v.tst", sweeps.vectors_text(9))
        self.refused(campaign, args, 1, ".*the vector file differs from the one it was started "
                                        "with")
        self.assertEqual(campaign.results("kerbit1"), first)

        restarted = campaign.run([*args, "--restart"])
        self.assertResult(restarted, status=0)
        self.assertEqual(campaign.results("kerbit1"),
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

    def test_a_second_kerbitsweep_is_refused_while_the_first_runs(self):
        first = sweeps.Campaign(boards_count=1)
        vectors = first.scratch.write("v.tst", sweeps.vectors_text(96))
        args = ["--circuits", "11,14", "--vectors", vectors]
        process = first.start(args)
        try:
            first.wait_for_journal(1, process)
            # Its own boards: the first sweep holds every board of its kerbitsim.
            second = sweeps.Campaign(boards_count=1)
            result = second.sim.run(sweeps.KERBITSWEEP, first.arguments(args), timeout=20)
            self.assertResult(result, stdout="", status=1)
            self.assertEqual(result.stderr.decode(),
                             f"kerbitsweep: {first.output} is in use by another kerbitsweep "
                             f"(process {sweeps.sweep_pid(process)})\n")
            self.assertFalse([l for l in second.sim.trace()
                              if l.direction == ">" and l.data[:1] == b"\x20"])
        finally:
            _, errors = process.communicate(timeout=60)
        self.assertEqual(process.returncode, 0, errors)
        self.assertEqual(len(first.journal()), 4)


class TamperedFolderTest(harness.BinaryTestCase):
    """Each tampering of a finished campaign's folder is refused by a resume and by a
    --restart, naming the entry, with every file inside and outside the folder unchanged."""

    @classmethod
    def setUpClass(cls):
        cls.template = sweeps.Campaign(boards_count=1)
        args = ["--circuits", "14", "--methods", "voltage", "--exhaustive"]
        result = cls.template.run(args)
        assert result.status == 0, result.stderr
        cls.args = args

    def campaign(self):
        campaign = sweeps.Campaign(boards_count=1)
        shutil.copytree(self.template.output, campaign.output, symlinks=True)
        # What a link would lead to: someone's files, outside the campaign folder.
        outside = campaign.scratch.path("victim")
        os.mkdir(outside)
        for name in ("secret", "c14-voltage-all.log", "journal"):
            with open(os.path.join(outside, name), "w") as file:
                file.write("keep me\n")
        os.chmod(os.path.join(outside, "secret"), 0o600)
        return campaign, outside

    def link_folder(self, name):
        def tamper(campaign, outside):
            path = campaign.path(name)
            if os.path.isdir(path):
                shutil.rmtree(path)
            os.symlink(outside, path)
        return tamper

    def test_every_tampering_is_refused_and_changes_nothing(self):
        def log_link(campaign, outside):
            os.unlink(campaign.path("kerbit0/c14-voltage-all.log"))
            os.symlink(os.path.join(outside, "c14-voltage-all.log"),
                       campaign.path("kerbit0/c14-voltage-all.log"))

        def journal_folder(campaign, outside):
            os.unlink(campaign.path("journal"))
            os.mkdir(campaign.path("journal"))

        def journal_fifo(campaign, outside):
            os.unlink(campaign.path("journal"))
            os.mkfifo(campaign.path("journal"))

        def journal_link(campaign, outside):
            os.unlink(campaign.path("journal"))
            os.symlink(os.path.join(outside, "journal"), campaign.path("journal"))

        def journal_hard_link(campaign, outside):
            os.unlink(campaign.path("journal"))
            os.link(os.path.join(outside, "journal"), campaign.path("journal"))

        def device_result(campaign, outside):
            os.unlink(campaign.path("kerbit0/c14-voltage-all.tst"))
            os.symlink("/dev/zero", campaign.path("kerbit0/c14-voltage-all.tst"))

        def fifo_lock(campaign, outside):
            os.unlink(campaign.path(".lock"))
            os.mkfifo(campaign.path(".lock"))

        cases = [
            (".partial is a link", self.link_folder(".partial"), r"/\.partial is a symbolic link"),
            ("reports is a link", self.link_folder("reports"), r"/reports is a symbolic link"),
            ("vectors is a link", self.link_folder("vectors"), r"/vectors is a symbolic link"),
            ("a chip's folder is a link", self.link_folder("kerbit0"),
             r"/kerbit0 is a symbolic link"),
            ("a job's log is a link", log_link, r"/kerbit0/c14-voltage-all\.log is a symbolic link"),
            ("a result is a link to a device", device_result,
             r"/kerbit0/c14-voltage-all\.tst is a symbolic link"),
            ("the journal is a folder", journal_folder, r"/journal is a folder, where a file belongs"),
            ("the journal is a FIFO", journal_fifo, r"/journal is a FIFO"),
            ("the journal is a link", journal_link, r"/journal is a symbolic link"),
            ("the journal has another link", journal_hard_link,
             r"/journal has other links \(2\)"),
            ("the lock is a FIFO", fifo_lock, r"/\.lock is a FIFO"),
        ]
        if os.geteuid() == 0:
            def others_folder(campaign, outside):
                os.chown(campaign.path(".partial"), NOBODY, NOBODY)

            def others_journal(campaign, outside):
                os.chown(campaign.path("journal"), NOBODY, NOBODY)
                os.chmod(campaign.path("journal"), 0o600)

            def others_campaign_folder(campaign, outside):
                os.chown(campaign.output, NOBODY, NOBODY)

            cases += [
                ("a folder of another user", others_folder,
                 r"/\.partial belongs to another user \(uid 65534\)"),
                ("another user's 0600 journal", others_journal,
                 r"/journal belongs to another user \(uid 65534\)"),
                ("a campaign folder of another user", others_campaign_folder,
                 r" belongs to another user \(uid 65534\)"),
            ]
        for title, tamper, message in cases:
            for extra in ([], ["--restart"]):
                with self.subTest(title, extra=extra):
                    campaign, outside = self.campaign()
                    tamper(campaign, outside)
                    inside, beside = snapshot(campaign.output), snapshot(outside)
                    result = campaign.run([*self.args, *extra], timeout=20)
                    self.assertEqual(result.status, 1, result.stderr)
                    self.assertRegex(result.stderr.decode(), "^kerbitsweep: .*" + message)
                    self.assertEqual(len(result.stderr.decode().splitlines()), 1)
                    self.assertEqual(snapshot(campaign.output), inside)
                    self.assertEqual(snapshot(outside), beside)

    @unittest.skipIf(os.geteuid() == 0, "root reads every file")
    def test_an_unreadable_journal_is_a_refusal_not_an_empty_journal(self):
        campaign, outside = self.campaign()
        os.chmod(campaign.path("journal"), 0)
        inside = snapshot(campaign.output)
        result = campaign.run(self.args, timeout=20)
        self.assertEqual(result.status, 1)
        self.assertRegex(result.stderr.decode(), r"cannot read .*/journal: Permission denied; "
                                                 r"the finished jobs cannot be known")
        self.assertEqual(snapshot(campaign.output), inside)


if __name__ == "__main__":
    unittest.main()
