"""A 16-chip lot as a 4-task Slurm job array on a private single-node cluster: the lot equals
the same 16 chips run on one machine without Slurm, chip by chip and file by file, and a task
cancelled with scancel part-way resumes, when submitted again, to the same files.

Runs as root (slurmd must), once: the sanitized build skips it (the same scripts and programs
run there through the other lot tests)."""

import filecmp
import os
import shutil
import time
import unittest

import harness
import lots
import slurmcluster

KERBITLOT = harness.binary("KERBITLOT")
KERBITSIM = harness.binary("KERBITSIM")
KERBITSWEEP = harness.binary("KERBITSWEEP")
KERBITREPORT = os.environ.get("KERBITREPORT")

CHIPS, PER_TASK = 16, 4
# 320 vectors: ten chunks a cell, so that a task runs long enough (a few seconds) to be
# cancelled part-way; circuits without cells that keep state between runs, so that a job run
# again after a cancel starts where the uninterrupted one did.
VECTORS = harness.tst_text([format(k % 4, "02b") for k in range(320)])
SWEEP = ["--circuits", "11,13", "--no-reports", "--quiet"]
LOT = ["--chips", str(CHIPS), "--chips-per-task", str(PER_TASK), "--variation", "0.1",
       "--seed", "7"]


def text(path):
    with open(path) as f:
        return f.read()


def skip_reason():
    if os.environ.get("KERBIT_SANITIZED"):
        return "the Slurm lot runs once, in the unsanitized build"
    return slurmcluster.why_not()


@unittest.skipIf(skip_reason(), skip_reason() or "")
class SlurmLotTest(harness.BinaryTestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = harness.Folder(prefix="slurm-lot-")
        cls.vectors = cls.scratch.write("v.tst", VECTORS)
        # The same 16 chips on one machine: one kerbitsim, one campaign.
        cls.one = cls.scratch.path("one")
        done = harness.run(KERBITSIM, ["--boards", str(CHIPS), "--variation", "0.1", "--seed",
                                       "7", "--", KERBITSWEEP, *SWEEP, "--vectors", cls.vectors,
                                       "--output", cls.one], timeout=120)
        assert done.status == 0, done.describe() + done.stderr.decode()
        if not os.path.exists(os.path.join(cls.one, "chips")):
            raise unittest.SkipTest("this kerbitsweep writes no per-chip campaigns")
        cls.cluster = slurmcluster.Cluster()
        cls.cluster.start()

    @classmethod
    def tearDownClass(cls):
        cluster = getattr(cls, "cluster", None)
        if cluster:
            cluster.run(["scancel", "--user=root"], check=False)
            cluster.remove()
        del cls.scratch

    def kerbitlot(self, args):
        return harness.run(KERBITLOT, args, cwd=self.scratch.root, timeout=60,
                           extra_env=self.cluster.environment)

    def submit(self, lot, *sbatch):
        return self.kerbitlot(["submit", "--sbatch", self.cluster.client("sbatch"),
                               "--kerbitsim", KERBITSIM, "--kerbitsweep", KERBITSWEEP, *LOT, lot,
                               *sbatch, "--", *SWEEP, "--vectors", self.vectors])

    def job_of(self, result):
        words = result.stdout.decode().split()
        self.assertEqual(words[:3], ["kerbitlot:", "submitted", "job"], result.describe())
        return words[3].rstrip(":")

    def wait_for(self, job, timeout=120):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            queued = self.cluster.run(["squeue", "-h", "-j", job, "-o", "%i %T"], check=False)
            if not queued.stdout.strip():
                return
            time.sleep(0.2)
        self.fail(f"job {job} still queued after {timeout} s: {queued.stdout}")

    def assert_same_chips(self, lot):
        """Every chip's every file, by its number, equals the one-machine campaign's."""
        plan = [j for j in text(os.path.join(self.one, "plan")).split("\n") if j]
        for chip in range(CHIPS):
            task, node = divmod(chip, PER_TASK)
            here = os.path.join(lot, f"task-{task}")
            for job in plan:
                with self.subTest(chip=chip, job=job):
                    self.assertTrue(filecmp.cmp(os.path.join(self.one, f"kerbit{chip}",
                                                             job + ".tst"),
                                                os.path.join(here, f"kerbit{node}", job + ".tst"),
                                                shallow=False))
            self.assertIn(f"kerbit{node} /dev/kerbit{node} model=netlist variation=0.1 "
                          f"seed=7 chip={chip}\n", text(os.path.join(here, "chips")))

    def status(self, lot):
        result = self.kerbitlot(["status", lot])
        self.assertEqual(result.status, 0, result.describe())
        return [line.split()[1] for line in result.stdout.decode().split("\n")
                if line.startswith("task-")]

    def test_the_lot_equals_one_machine_and_merges_as_one(self):
        lot = self.scratch.path("lot")
        result = self.submit(lot, "--time=10", "--mem=100")
        self.assertEqual(result.status, 0, result.describe() + result.stderr.decode())
        self.wait_for(self.job_of(result))
        self.assertEqual(self.status(lot), ["done"] * 4,
                         text(os.path.join(lot, "logs", "task-0.log")))
        self.assert_same_chips(lot)
        if not KERBITREPORT:
            return
        # The merge of the lot equals the merge of the one-machine campaign as a lot of one.
        alone = self.scratch.path("alone")
        os.makedirs(alone)
        shutil.copytree(self.one, os.path.join(alone, "task-0"))
        for folder in (lot, alone):
            merged = harness.run(KERBITREPORT, ["--campaign", folder, "--quiet"])
            self.assertEqual(merged.status, 0, merged.describe() + merged.stderr.decode())
        for name in ("lot-defects.csv",):
            self.assertTrue(filecmp.cmp(os.path.join(lot, "reports", name),
                                        os.path.join(alone, "reports", name), shallow=False))
        rows = lots.csv_rows(os.path.join(lot, "reports", "lot-defects.csv"))
        self.assertEqual({r["chips"] for r in rows}, {str(CHIPS)})

    def test_a_cancelled_task_resumes_to_the_same_files(self):
        lot = self.scratch.path("cancelled")
        job = self.job_of(self.submit(lot))
        journal = os.path.join(lot, "task-1", "journal")
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            if os.path.exists(journal) and text(journal).count("\n") >= 2:
                break
            time.sleep(0.05)
        self.cluster.run(["scancel", f"{job}_1"])
        self.wait_for(job)
        states = self.status(lot)
        self.assertEqual(states[1], "stopped", text(os.path.join(lot, "logs", "task-1.log")))
        self.assertEqual(states[0], "done")
        again = self.submit(lot)
        self.assertEqual(again.status, 0, again.describe() + again.stderr.decode())
        self.assertIn("1 tasks (1)", again.stdout.decode())
        self.wait_for(self.job_of(again))
        self.assertEqual(self.status(lot), ["done"] * 4)
        self.assert_same_chips(lot)
        self.assertEqual(len(text(os.path.join(lot, "submissions")).split("\n")), 3)


if __name__ == "__main__":
    unittest.main()
