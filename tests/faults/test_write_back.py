"""Write-backs cut short: the process killed inside the write-back, a file-size limit, and a
target folder that may not be written. The target is always its old content or the complete
new one, never a mix, and a write-back that fails normally leaves no temporary file."""

import contextlib
import os
import resource
import signal
import subprocess
import time
import unittest

import faults
import harness

# About 5 MB written back: long enough that a kill lands inside the write-back.
LARGE = faults.large_tst(1_000_000)
DEFECT_TESTING = ["-circuit", str(faults.NA2), "-all_defects", "-quiet"]


@contextlib.contextmanager
def read_only_bind_mount(path: str):
    """`path` mounted read-only over itself, or None where mounts are not allowed."""
    mounted = subprocess.run(["mount", "--bind", path, path], capture_output=True).returncode == 0
    if not mounted:
        yield False
        return
    try:
        remounted = subprocess.run(["mount", "-o", "remount,ro,bind", path, path],
                                   capture_output=True).returncode == 0
        yield remounted
    finally:
        subprocess.run(["umount", path], capture_output=True, check=False)


class KilledWriteBackTest(unittest.TestCase):
    def test_a_kill_at_any_moment_leaves_old_or_new_content(self):
        expected = faults.written_back(LARGE)
        self.assertNotEqual(expected, LARGE)
        # Seconds after the temporary file appeared; None kills the moment it is seen.
        delays = [None, 0.0005, 0.001, 0.002, 0.004, 0.008, 0.015, 0.03, 0.06, 0.12, 0.25]
        inside = 0
        for delay in delays:
            with self.subTest(delay=delay):
                folder = faults.Folder()
                folder.write("vectors.tst", LARGE)
                board = faults.sim(trace=False)
                process = board.start(faults.KERBITTEST, [*DEFECT_TESTING, "vectors.tst"],
                                      cwd=folder.root, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL)
                tool = faults.child_of(process.pid)
                temporary = faults.wait_for_temporary(folder, process)
                if delay:
                    time.sleep(delay)
                # The write-back was under way when the kill came if its file was still there.
                with contextlib.suppress(ProcessLookupError):
                    os.kill(tool, signal.SIGKILL)
                    if temporary and os.path.exists(folder.path(temporary)):
                        inside += 1
                process.wait(timeout=30)
                target = folder.read("vectors.tst")
                self.assertIn(target, (LARGE, expected),
                              f"the target is a mix of {len(target)} bytes")
        self.assertGreater(inside, 0, "no kill landed inside a write-back")


class FailedWriteBackTest(harness.BinaryTestCase):
    def assertFailedWriteBack(self, result, folder, before, target, reason):
        self.assertResult(result, stderr="", status=-1)
        ending = faults.WRITE_FAILED + f"'{target}': {reason}\n".encode()
        self.assertTrue(result.stdout.endswith(ending), result.stdout[-200:])
        self.assertEqual(folder.leftovers(), [], "a temporary file was left behind")
        self.assertEqual(folder.snapshot(), before)

    def test_a_file_size_limit_fails_the_write_back(self):
        folder = faults.Folder()
        folder.write("vectors.tst", faults.large_tst(200_000))
        before = folder.snapshot()
        limit = 64 * 1024  # below the file written; reading the test file is not limited

        def limit_file_size():
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

        for target in ("vectors.tst", "results.tst"):
            with self.subTest(target=target):
                result = faults.run(faults.sim(trace=False),
                                    ["-circuit", str(faults.NA2), "-all_defects", "-tst", target,
                                     "vectors.tst"], folder, preexec_fn=limit_file_size)
                self.assertFailedWriteBack(result, folder, before, target, "File too large")

    def run_unwritable(self, folder, **options):
        return faults.run(faults.sim(trace=False),
                          ["-circuit", str(faults.NA2), "-all_defects", "vectors.tst"],
                          folder, **options)

    def test_a_read_only_mount_fails_the_write_back(self):
        if os.geteuid() != 0:
            self.skipTest("mounts need root")
        folder = faults.Folder()
        folder.write("vectors.tst", harness.tst_text(faults.na2_vectors(8)))
        before = folder.snapshot()
        with read_only_bind_mount(folder.root) as mounted:
            if not mounted:
                self.skipTest("bind mounts are not allowed here")
            # Refused before the run: the check finds the folder read-only.
            result = self.run_unwritable(folder)
            self.assertFailedWriteBack(result, folder, before, "vectors.tst",
                                       "Read-only file system")
            self.assertNotIn(b"Running reference test", result.stdout)



class InPlaceWriteBackTest(harness.BinaryTestCase):
    def test_a_writable_file_in_a_folder_without_write_permission_is_written_in_place(self):
        # Only the folder is closed: the file itself may be written. No new file can replace
        # it, so it is written in place, and it stays the same file.
        user = faults.Unprivileged()
        folder = user.shared_folder()
        test_file = harness.tst_text(faults.na2_vectors(8))
        target = folder.write("vectors.tst", test_file)
        expected = faults.written_back(test_file.encode())
        os.chmod(target, 0o666)
        inode = os.stat(target).st_ino
        os.chmod(folder.root, 0o555)
        try:
            result = user.run([*DEFECT_TESTING, "vectors.tst"], folder)
        finally:
            os.chmod(folder.root, 0o755)
        self.assertResult(result, stdout="", stderr="", status=0)
        self.assertEqual(folder.read("vectors.tst"), expected)
        self.assertEqual(os.stat(target).st_ino, inode)
        self.assertEqual(folder.leftovers(), [])


if __name__ == "__main__":
    unittest.main()
