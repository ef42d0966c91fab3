"""kerbitlot's command line without a cluster: what it hands sbatch, what it resubmits, the
status it reads from the task folders, and its refusals. A stand-in sbatch records its
arguments; a stand-in squeue says which jobs the scheduler still holds."""

import os
import stat
import time
import unittest

import harness

KERBITLOT = harness.binary("KERBITLOT")

FAKE_SBATCH = """#!/bin/sh
printf '%s\\n' "$@" >"$(dirname "$0")/sbatch-arguments"
echo "4242;kerbitlots"
"""
FAKE_SQUEUE = """#!/bin/sh
cat "$(dirname "$0")/squeue-holds" 2>/dev/null
"""


class KerbitlotTest(harness.BinaryTestCase):
    def setUp(self):
        self.folder = harness.Folder(prefix="kerbitlot-")
        self.bin = self.folder.path("bin")
        os.makedirs(self.bin)
        for name, text in (("sbatch", FAKE_SBATCH), ("squeue", FAKE_SQUEUE)):
            path = os.path.join(self.bin, name)
            with open(path, "w") as f:
                f.write(text)
            os.chmod(path, 0o755)
        self.lot = self.folder.path("study lot")  # a blank in the path

    def kerbitlot(self, args, **options):
        return harness.run(KERBITLOT, args, cwd=self.folder.root, **options)

    def submit(self, *args, lot_options=("--chips", "10", "--chips-per-task", "4",
                                         "--variation", "0.1", "--seed", "7")):
        return self.kerbitlot(["submit", "--sbatch", os.path.join(self.bin, "sbatch"),
                               *lot_options, self.lot, *args])

    def sbatch_arguments(self):
        with open(os.path.join(self.bin, "sbatch-arguments")) as f:
            return f.read().split("\n")[:-1]

    # A task folder as a per-chip campaign leaves it: `done` of its chips have every job.
    def task(self, number, chips, done, seed=7):
        folder = os.path.join(self.lot, f"task-{number}")
        os.makedirs(folder, exist_ok=True)
        jobs = ["c11-voltage-all", "c11-current-all"]
        with open(os.path.join(folder, "plan"), "w") as f:
            f.write("".join(j + "\n" for j in jobs))
        with open(os.path.join(folder, "chips"), "w") as f:
            f.write("# kerbitsweep chips 1\n")
            for k, chip in enumerate(chips):
                f.write(f"kerbit{k} /dev/kerbit{k} model=netlist variation=0.1 seed={seed} "
                        f"chip={chip}\n")
        with open(os.path.join(folder, "journal"), "w") as f:
            for k in range(done):
                f.write("".join(f"done kerbit{k} {j} 0.5\n" for j in jobs))

    def mark(self, number, age):
        path = os.path.join(self.lot, ".running", f"task-{number}")
        with open(path, "w") as f:
            f.write("job 1 host here\n")
        then = time.time() - age
        os.utime(path, (then, then))

    def test_submit_hands_sbatch_one_task_per_group_and_its_options_unchanged(self):
        passed = ["--partition", "short", "--time=1:00:00", "--mem", "2G", "--comment", "a b"]
        result = self.submit(*passed, "--", "--circuits", "11", "--exhaustive")
        self.assertResult(result, status=0, stderr="")
        self.assertEqual(result.stdout.decode(),
                         "kerbitlot: submitted job 4242: 3 tasks (0-2) of 10 chips\n")
        self.assertEqual(self.sbatch_arguments(), [
            "--parsable", "--array=0-2", "--job-name=kerbitlot-study lot",
            f"--output={self.lot}/logs/task-%a.log", "--open-mode=append", *passed,
            f"{self.lot}/lot.sbatch"])
        with open(os.path.join(self.lot, "lot.sbatch")) as f:
            script = f.read()
        self.assertIn("--boards \"$boards\" --variation 0.1 --seed 7 --first-chip \"$first\"",
                      script)
        self.assertIn("--circuits 11 --exhaustive --no-reports --output \"$lot/task-$task\"",
                      script)
        self.assertIn("lot='%s'" % self.lot, script)
        with open(os.path.join(self.lot, "submissions")) as f:
            self.assertRegex(f.read(), r"^4242 0-2 \d{4}-\d\d-\d\dT")

    def test_the_task_script_serves_its_group_of_chips(self):
        # The programs it runs print their command lines instead of running a campaign.
        echo = os.path.join(self.bin, "echo-args")
        with open(echo, "w") as f:
            f.write("#!/bin/sh\nprintf '<%s>' \"$@\"; echo\n")
        os.chmod(echo, 0o755)
        result = self.kerbitlot(["submit", "--no-submit", "--chips", "10", "--chips-per-task",
                                 "4", "--seed", "7", "--param", "currentThreshold=2e-5",
                                 "--kerbitsim", echo, "--kerbitsweep", echo, self.lot, "--",
                                 "--exhaustive"])
        self.assertResult(result, status=0)
        script = os.path.join(self.lot, "lot.sbatch")
        cases = [("0", "4", "0"), ("2", "2", "8")]  # the last task has the rest
        for task, boards, first in cases:
            with self.subTest(task=task):
                run = harness.run("/bin/bash", [script, task], cwd=self.folder.root)
                self.assertEqual(run.status, 0, run.describe())
                self.assertIn(
                    f"<--boards><{boards}><--variation><0><--seed><7><--first-chip><{first}>"
                    f"<--param><currentThreshold=2e-5><-->", run.stdout.decode())
                self.assertIn(f"<--exhaustive><--no-reports><--output><{self.lot}/task-{task}>",
                              run.stdout.decode())
                self.assertFalse(os.path.exists(os.path.join(self.lot, ".running",
                                                             f"task-{task}")))
        beyond = harness.run("/bin/bash", [script, "3"], cwd=self.folder.root)
        self.assertEqual(beyond.status, 2)
        self.assertIn(b"task 3 is beyond the lot's 10 chips", beyond.stderr)

    def test_status_reads_the_task_folders(self):
        self.submit("--", "--exhaustive")
        self.task(0, [0, 1, 2, 3], done=4)
        self.task(1, [4, 5, 6, 7], done=2)
        self.mark(1, age=5)        # its script runs
        self.task(2, [8, 9], done=1)
        self.mark(2, age=600)      # a mark nobody refreshed: the task ended without a word
        result = self.kerbitlot(["status", self.lot])
        self.assertResult(result, status=0, stderr="")
        lines = result.stdout.decode().split("\n")
        self.assertRegex(lines[0], r"^task-0 +done +chips 0-3 +8 of 8 jobs$")
        self.assertRegex(lines[1], r"^task-1 +running +chips 4-7 +4 of 8 jobs$")
        self.assertRegex(lines[2], r"^task-2 +stopped +chips 8-9 +2 of 4 jobs$")
        self.assertEqual(lines[3], f"{self.lot}: 10 chips of seed 7 in 3 tasks: 1 done, "
                                   "1 running, 1 stopped, 0 missing")

        # Submitting again resumes the stopped and the missing tasks only.
        os.remove(os.path.join(self.lot, "task-2", "journal"))
        self.task(3 - 1, [8, 9], done=0)
        again = self.submit("--time=2:00:00", lot_options=())
        self.assertResult(again, status=0, stderr="")
        self.assertIn("--array=2", self.sbatch_arguments())
        self.assertIn("--time=2:00:00", self.sbatch_arguments())

    def test_a_missing_task_is_submitted_again_and_a_done_lot_is_left_alone(self):
        self.submit("--", "--exhaustive")
        self.task(0, [0, 1, 2, 3], done=4)
        self.task(2, [8, 9], done=2)
        self.assertResult(self.submit(lot_options=()), status=0)
        self.assertIn("--array=1", self.sbatch_arguments())
        self.task(1, [4, 5, 6, 7], done=4)
        done = self.submit(lot_options=())
        self.assertResult(done, status=0,
                          stdout="kerbitlot: nothing to submit: 3 of 3 tasks are done\n")

    def test_refusals(self):
        self.assertResult(self.submit("--", "--exhaustive"), status=0)
        with open(os.path.join(self.bin, "squeue-holds"), "w") as f:
            f.write("4242\n")
        queued = self.submit(lot_options=())
        self.assertResult(queued, status=1, stdout="", stderr=(
            "kerbitlot: job 4242 of this lot is still queued or running (squeue); wait for it "
            "or scancel it, then submit again\n"))
        os.remove(os.path.join(self.bin, "squeue-holds"))
        cases = [
            harness.Case("other settings",
                         ["submit", "--seed", "8", self.lot], status=1, stdout="",
                         stderr=f"kerbitlot: '{self.lot}' is a lot with other settings "
                                "(--seed differ); see its file 'lot'\n"),
            harness.Case("no command", [], status=2, stdout="", stderr=(
                "kerbitlot: no command given (submit or status)\nTry 'kerbitlot --help'.\n")),
            harness.Case("no LOT", ["submit", "--chips", "4"], status=2, stdout="", stderr=(
                "kerbitlot: no LOT given\nTry 'kerbitlot --help'.\n")),
            harness.Case("too many chips a task",
                         ["submit", "--chips", "4", "--chips-per-task", "257", "new", "--",
                          "--exhaustive"], status=2, stdout="", stderr=(
                             "kerbitlot: --chips-per-task expects a number from 1 to 256 (got "
                             "'257')\nTry 'kerbitlot --help'.\n")),
            harness.Case("an --output of its own",
                         ["submit", "--chips", "4", "--chips-per-task", "2", "new", "--",
                          "--exhaustive", "--output", "x"], status=2, stdout="", stderr=(
                             "kerbitlot: the campaign options take no --output: each task's is "
                             "LOT/task-T\nTry 'kerbitlot --help'.\n")),
            harness.Case("a new lot without its size",
                         ["submit", "new", "--", "--exhaustive"], status=2, stdout="", stderr=(
                             "kerbitlot: a new lot needs --chips, --chips-per-task and the "
                             "campaign options after --\nTry 'kerbitlot --help'.\n")),
            harness.Case("a bad variation",
                         ["submit", "--chips", "4", "--chips-per-task", "2", "--variation",
                          "0.7", "new", "--", "--exhaustive"], status=2, stdout="", stderr=(
                             "kerbitlot: --variation expects a relative standard deviation "
                             "from 0 to 0.5 (got '0.7')\nTry 'kerbitlot --help'.\n")),
            harness.Case("status of no lot", ["status", "nowhere"], status=1, stdout="",
                         stderr="kerbitlot: cannot read 'nowhere/lot': No such file or "
                                "directory\n"),
            harness.Case("an unknown command", ["run"], status=2, stdout="", stderr=(
                "kerbitlot: unknown command 'run' (submit or status)\n"
                "Try 'kerbitlot --help'.\n")),
        ]
        self.runCases(KERBITLOT, cases, cwd=self.folder.root)
        self.assertFalse(os.path.exists(self.folder.path("new")), "a refusal creates nothing")

    def test_help_and_version(self):
        help_text = self.kerbitlot(["--help"])
        self.assertResult(help_text, status=0, stderr="")
        self.assertTrue(all(len(line) <= 88 for line in help_text.stdout.decode().split("\n")))
        version = self.kerbitlot(["--version"])
        self.assertRegex(version.stdout.decode(), r"^kerbitlot \d+\.\d+\.\d+\n$")


if __name__ == "__main__":
    unittest.main()
