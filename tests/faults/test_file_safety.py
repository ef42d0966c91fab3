"""What the write-back keeps and refuses, on the real kerbittest under kerbitsim: the file's
properties, planted links, the order of the durability calls, a full disk, termination
signals, and a target that cannot be written, refused before the run."""

import contextlib
import os
import re
import resource
import shutil
import signal
import subprocess
import time
import unittest

import faults
import harness

DEFECT_TESTING = ["-circuit", str(faults.NA2), "-all_defects"]
VECTORS = harness.tst_text(faults.na2_vectors(8))
READ = b"\nReading test patterns ... OK\n8 vector(s) read\n"
SYNC_RECORDER = harness.preload_library(os.environ.get("SYNC_RECORDER", ""))



def tool_output(command, cwd):
    return subprocess.run(command, cwd=cwd, capture_output=True, check=True).stdout


def require_programs(test: unittest.TestCase, *programs: str) -> None:
    for program in programs:
        if not shutil.which(program):
            test.skipTest(f"{program} is not installed (Debian packages acl and attr)")


def set_or_skip(test: unittest.TestCase, command) -> None:
    """Runs a command that gives a file an ACL or an attribute; where the file system keeps
    none (tmpfs before Linux 6.6 has no user attributes), the test is skipped with the reason."""
    done = subprocess.run(command, capture_output=True, text=True)
    if done.returncode != 0:
        test.skipTest(f"{' '.join(command)}: {done.stderr.strip()}")


def refused_before_the_run(path: str, reason: str) -> bytes:
    return READ + faults.WRITE_FAILED + f"'{path}': {reason}\n".encode()


class KeptPropertiesTest(harness.BinaryTestCase):
    """Each case gives the target one property, runs, and checks it is still there."""

    def run_case(self, prepare, check, *, replaced):
        folder = faults.Folder()
        target = folder.write("vectors.tst", VECTORS)
        prepare(folder, target)
        inode = os.stat(target).st_ino
        before = check(folder, target)
        result = faults.run(faults.sim(trace=False), [*DEFECT_TESTING, "-quiet", "vectors.tst"],
                            folder)
        self.assertResult(result, stderr="", status=0)
        self.assertEqual(folder.read("vectors.tst"), EXPECTED)
        self.assertEqual(check(folder, target), before)
        self.assertEqual(os.stat(target).st_ino != inode, replaced,
                         "replaced" if replaced else "written in place")
        self.assertEqual(folder.leftovers(), [])
        return folder

    def test_mode(self):
        self.run_case(lambda folder, target: os.chmod(target, 0o640),
                      lambda folder, target: os.stat(target).st_mode, replaced=True)

    def test_owner_and_group(self):
        if os.geteuid() != 0:
            self.skipTest("only root can give a file to another user")
        self.run_case(lambda folder, target: os.chown(target, faults.NOBODY, faults.NOBODY),
                      lambda folder, target: (os.stat(target).st_uid, os.stat(target).st_gid),
                      replaced=True)

    def test_second_hard_link(self):
        def prepare(folder, target):
            os.link(target, folder.path("other.tst"))

        folder = self.run_case(prepare, lambda folder, target: os.stat(target).st_nlink,
                               replaced=False)
        self.assertEqual(folder.read("other.tst"), EXPECTED)

    def test_acl(self):
        require_programs(self, "setfacl", "getfacl")

        def prepare(folder, target):
            set_or_skip(self, ["setfacl", "-m", f"u:{faults.NOBODY}:rw", target])

        self.run_case(prepare, lambda folder, target: tool_output(["getfacl", "-n", target], None),
                      replaced=True)

    def test_no_acl_inherited_from_the_folder(self):
        # A new file takes the folder's default ACL; the target had none and keeps none.
        require_programs(self, "setfacl", "getfacl")

        def prepare(folder, target):
            set_or_skip(self, ["setfacl", "-d", "-m", f"u:{faults.NOBODY}:rw", folder.root])

        self.run_case(prepare, lambda folder, target: tool_output(["getfacl", "-n", target], None),
                      replaced=True)

    def test_extended_attributes(self):
        require_programs(self, "setfattr", "getfattr")

        def prepare(folder, target):
            set_or_skip(self, ["setfattr", "-n", "user.kerbit.board", "-v", "bench 3", target])

        def attributes(folder, target):
            return tool_output(["getfattr", "-d", "-m", "-", "vectors.tst"], folder.root)

        self.run_case(prepare, attributes, replaced=True)


class PlantedLinkTest(harness.BinaryTestCase):
    def test_a_link_planted_by_another_user_in_a_sticky_folder_is_refused(self):
        if os.geteuid() != 0:
            self.skipTest("the attack is on root, who follows the link")
        user = faults.Unprivileged()
        shared = user.shared_folder()
        os.chmod(shared.root, 0o1777)
        private = faults.Folder()
        secret = private.write("secret.tst", b"root's own file\n")
        os.chmod(secret, 0o600)
        planted = shared.path("result.tst")
        subprocess.run(["ln", "-s", secret, planted], preexec_fn=user.become, check=True)

        folder = faults.Folder()
        folder.write("vectors.tst", VECTORS)
        before = folder.snapshot()
        board = faults.sim()
        result = faults.run(board, [*DEFECT_TESTING, "-tst", planted, "vectors.tst"], folder)
        reason = (f"link '{planted}' not followed: it is in a sticky folder that all may write, "
                  "and belongs to neither this user nor the folder's owner")
        self.assertResult(result, stdout=refused_before_the_run(planted, reason), stderr="",
                          status=-1)
        self.assertEqual(board.packets(), [], "the run began")
        self.assertEqual(private.read("secret.tst"), b"root's own file\n")
        self.assertTrue(os.path.islink(planted))
        self.assertEqual(folder.snapshot(), before)


class RefusedBeforeTheRunTest(harness.BinaryTestCase):
    def test_a_target_that_cannot_be_written_is_refused_before_the_first_exchange(self):
        folder = faults.Folder()
        folder.write("vectors.tst", VECTORS)
        os.mkdir(folder.path("sub"))
        before = folder.snapshot()
        truth_table = ["-circuit", str(faults.NA2), "-table", "-single_defect", "3"]
        cases = [
            ("empty name", DEFECT_TESTING, "", "No such file or directory"),
            ("missing folder", DEFECT_TESTING, "missing/results.tst", "No such file or directory"),
            ("a folder", DEFECT_TESTING, "sub", "Is a directory"),
            ("a file as folder", truth_table, "vectors.tst/results.tst", "Not a directory"),
        ]
        for title, mode, target, reason in cases:
            with self.subTest(title):
                board = faults.sim()
                result = faults.run(board, [*mode, "-tst", target, "vectors.tst"], folder)
                self.assertResult(result, stdout=refused_before_the_run(target, reason),
                                  stderr="", status=-1)
                self.assertEqual(board.packets(), [], "the run began")
                self.assertEqual(folder.snapshot(), before)

    def test_modes_that_write_nothing_check_nothing(self):
        folder = faults.Folder()
        folder.write("vectors.tst", VECTORS)
        for mode in (["-circuit", str(faults.NA2), "-verify", "-single_defect", "3"],
                     ["-circuit", str(faults.NA2)]):
            with self.subTest(mode=mode):
                result = faults.run(faults.sim(trace=False),
                                    [*mode, "-quiet", "-tst", "missing/results.tst",
                                     "vectors.tst"], folder)
                self.assertEqual(result.status, 0, result)

    def test_a_file_that_may_not_be_written_is_refused_before_the_run(self):
        user = faults.Unprivileged()
        folder = user.shared_folder()
        target = folder.write("vectors.tst", VECTORS)
        os.chmod(target, 0o444)
        os.chmod(folder.root, 0o555)
        try:
            result = user.run([*DEFECT_TESTING, "vectors.tst"], folder)
        finally:
            os.chmod(folder.root, 0o755)
        self.assertResult(result, stdout=refused_before_the_run("vectors.tst", "Permission denied"),
                          stderr="", status=-1)
        self.assertEqual(folder.read("vectors.tst"), VECTORS.encode())

    def test_a_write_back_that_fails_at_the_end_says_why(self):
        folder = faults.Folder()
        folder.write("vectors.tst", faults.large_tst(200_000))
        before = folder.snapshot()
        limit = 64 * 1024

        def limit_file_size():
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

        result = faults.run(faults.sim(trace=False), [*DEFECT_TESTING, "vectors.tst"], folder,
                            preexec_fn=limit_file_size)
        self.assertResult(result, stderr="", status=-1)
        self.assertTrue(result.stdout.endswith(
            b"Writing TST file: 'vectors.tst'\n" + faults.WRITE_FAILED +
            b"'vectors.tst': File too large\n"), result.stdout[-200:])
        self.assertEqual(folder.snapshot(), before)


class DurabilityOrderTest(harness.BinaryTestCase):
    """The calls that make the write-back survive a crash, seen from outside the process."""

    def recorded(self, folder, args=()):
        if not SYNC_RECORDER:
            self.skipTest("SYNC_RECORDER is not set")
        log = faults.Folder()
        result = faults.run(faults.sim(trace=False), [*DEFECT_TESTING, "-quiet", *args,
                                                      "vectors.tst"], folder,
                            extra_env={"LD_PRELOAD": SYNC_RECORDER,
                                       "KERBIT_SYNC_LOG": log.path("calls.txt")})
        self.assertEqual(result.status, 0, result)
        root = os.path.realpath(folder.root)
        with open(log.path("calls.txt")) as file:
            calls = [line.rstrip("\n") for line in file if root in line]
        return [call.replace(root, "F") for call in calls]

    def test_replacement_syncs_the_file_before_the_rename_and_the_folder_after(self):
        folder = faults.Folder()
        folder.write("vectors.tst", VECTORS)
        calls = self.recorded(folder)
        self.assertEqual(len(calls), 3, calls)
        temporary = re.fullmatch(r"fsync file F/(\.vectors\.tst\.[0-9a-f]{12}\.tmp)", calls[0])
        self.assertIsNotNone(temporary, calls)
        self.assertEqual(calls[1:], [f"rename F/{temporary.group(1)} F/vectors.tst",
                                     "fsync folder F"])

    def test_in_place_syncs_the_file(self):
        folder = faults.Folder()
        folder.write("vectors.tst", VECTORS)
        os.link(folder.path("vectors.tst"), folder.path("other.tst"))
        self.assertEqual(self.recorded(folder), ["fsync file F/vectors.tst"])


@contextlib.contextmanager
def small_tmpfs(path: str, size: str):
    """A tmpfs of `size` mounted at `path`, or the reason why it cannot be."""
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size}", "tmpfs", path],
                             capture_output=True, text=True)
    if mounted.returncode != 0:
        yield mounted.stderr.strip() or f"mount exited with {mounted.returncode}"
        return
    try:
        yield None
    finally:
        subprocess.run(["umount", path], capture_output=True, check=False)


def fill(path: str) -> None:
    """Takes every free byte of the file system that holds `path`: blocks first, then single
    bytes until not one more fits."""
    filler = os.open(path, os.O_WRONLY | os.O_CREAT, 0o644)
    try:
        for size in (4096, 1):
            with contextlib.suppress(OSError):
                while True:
                    os.write(filler, b"\0" * size)
    finally:
        os.close(filler)


class FullDiskTest(harness.BinaryTestCase):
    @contextlib.contextmanager
    def small_disk(self, size: str):
        """A folder holding the test file and, at "disk", a tmpfs of `size`; the test is
        skipped, with the reason, where the tmpfs cannot be mounted."""
        if os.geteuid() != 0:
            self.skipTest("mounting a tmpfs needs root")
        folder = faults.Folder()
        folder.write("vectors.tst", faults.large_tst(1000))
        disk = folder.path("disk")
        os.mkdir(disk)
        with small_tmpfs(disk, size) as refused:
            if refused:
                self.skipTest(f"a tmpfs cannot be mounted here: {refused}")
            yield folder, disk

    def test_a_full_disk_fails_an_in_place_write_before_anything_is_overwritten(self):
        with self.small_disk("256k") as (folder, disk):
            target = os.path.join(disk, "results.tst")
            with open(target, "wb") as file:
                file.write(b"old results\n")
            # A second link: the target is written in place.
            os.link(target, os.path.join(disk, "other.tst"))
            fill(os.path.join(disk, "filler"))
            result = faults.run(faults.sim(trace=False),
                                [*DEFECT_TESTING, "-quiet", "-tst", target, "vectors.tst"],
                                folder)
            self.assertResult(result, stderr="", status=-1)
            self.assertEqual(result.stdout, b"")  # quiet: the messages are level 0
            with open(target, "rb") as file:
                self.assertEqual(file.read(), b"old results\n")
            self.assertEqual(sorted(os.listdir(disk)), ["filler", "other.tst", "results.tst"])

    def test_a_disk_without_room_for_a_second_copy_is_written_in_place(self):
        with self.small_disk("256k") as (folder, disk):
            expected = faults.written_back(folder.read("vectors.tst"))
            target = os.path.join(disk, "results.tst")
            with open(target, "wb") as file:
                file.write(b"x" * len(expected))
            inode = os.stat(target).st_ino
            fill(os.path.join(disk, "filler"))
            result = faults.run(faults.sim(trace=False),
                                [*DEFECT_TESTING, "-quiet", "-tst", target, "vectors.tst"],
                                folder)
            self.assertResult(result, stdout="", stderr="", status=0)
            with open(target, "rb") as file:
                self.assertEqual(file.read(), expected)
            self.assertEqual(os.stat(target).st_ino, inode)
            self.assertEqual(sorted(os.listdir(disk)), ["filler", "results.tst"])

    def test_the_message_of_a_full_disk(self):
        with self.small_disk("4k") as (folder, disk):
            result = faults.run(faults.sim(trace=False),
                                [*DEFECT_TESTING, "-tst", "disk/results.tst", "vectors.tst"],
                                folder)
            self.assertResult(result, stderr="", status=-1)
            self.assertTrue(result.stdout.endswith(
                faults.WRITE_FAILED + b"'disk/results.tst': No space left on device\n"),
                result.stdout[-200:])
            self.assertEqual(os.listdir(disk), [])


class HeldSignalsTest(harness.BinaryTestCase):
    def test_a_termination_signal_during_the_write_back_leaves_no_temporary_file(self):
        expected = faults.written_back(LARGE)
        completed_first = 0
        for sent in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            for delay in (None, 0.001, 0.004):
                with self.subTest(signal=sent.name, delay=delay):
                    folder = faults.Folder()
                    folder.write("vectors.tst", LARGE)
                    board = faults.sim(trace=False)
                    process = board.start(faults.KERBITTEST, [*DEFECT_TESTING, "-quiet",
                                                              "vectors.tst"],
                                          cwd=folder.root, stdout=subprocess.DEVNULL,
                                          stderr=subprocess.DEVNULL)
                    tool = faults.child_of(process.pid)
                    # Under load the run may end before its temporary file is seen.
                    if faults.wait_for_temporary(folder, process) is not None:
                        if delay:
                            time.sleep(delay)
                        with contextlib.suppress(ProcessLookupError):
                            os.kill(tool, sent)
                    status = process.wait(timeout=30)
                    self.assertIn(status, (0, 128 + sent))
                    self.assertEqual(folder.leftovers(), [])
                    target = folder.read("vectors.tst")
                    # Where the file system has no unnamed files, the check before the run
                    # shows a temporary file too: a signal then ends the run before it began.
                    self.assertIn(target, (LARGE, expected))
                    # A write-back under way finishes, then the signal ends the process.
                    completed_first += status == 128 + sent and target == expected
        self.assertGreater(completed_first, 0, "no signal came during a write-back")


LARGE = faults.large_tst(1_000_000)
EXPECTED = faults.written_back(VECTORS.encode())

if __name__ == "__main__":
    unittest.main()
