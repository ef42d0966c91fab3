"""The order in which a campaign makes its results durable, as tests/faults/SyncRecorder.c
records it: each result is flushed and in its chip's folder, and that folder flushed, before its
journal line is flushed; so a crash at any moment leaves no journal line without its result."""

import os
import unittest

import harness
import sweeps

RECORDER = harness.preload_library(os.environ.get("SYNC_RECORDER", ""))


@unittest.skipUnless(RECORDER, "this build has no sync recorder")
class DurabilityTest(harness.BinaryTestCase):
    def test_each_result_is_on_disk_before_its_journal_line(self):
        campaign = sweeps.Campaign(boards_count=2)
        vectors = campaign.scratch.write("v.tst", sweeps.vectors_text(8))
        log = campaign.scratch.path("sync.log")
        environment = dict(os.environ, KERBIT_SYNC_LOG=log, LD_PRELOAD=RECORDER)
        result = campaign.run(["--circuits", "11,14", "--vectors", vectors, "--no-reports"],
                              env=environment)
        self.assertResult(result, status=0)
        with open(log) as file:
            calls = [line.split() for line in file]
        root = os.path.realpath(campaign.output)
        journal_syncs = [i for i, call in enumerate(calls) if call == ["fsync", "file",
                                                                       root + "/journal"]]
        self.assertEqual(len(journal_syncs), 8)
        for chip in ("kerbit0", "kerbit1"):
            for job in sweeps.job_names():
                with self.subTest(chip=chip, job=job):
                    staged = f"{root}/.partial/{chip}/{job}.tst"
                    final = f"{root}/{chip}/{job}.tst"
                    # The write-back: flushed, renamed into the staging name, folder flushed.
                    written = next(i for i, call in enumerate(calls)
                                   if call[0] == "rename" and call[2] == staged)
                    self.assertTrue(any(call[:2] == ["fsync", "file"] for call in calls[:written]))
                    moved = calls.index(["rename", staged, final])
                    self.assertLess(written, moved)
                    flushed = calls.index(["fsync", "folder", f"{root}/{chip}"], moved)
                    journalled = next(i for i in journal_syncs if i > flushed)
                    self.assertLess(moved, flushed)
                    self.assertLess(flushed, journalled)


if __name__ == "__main__":
    unittest.main()
