"""What the write-back must not write, and a disk that fails under it, on the real kerbittest
under kerbitsim: a target another user plants in a shared sticky folder (a FIFO with a reader
or without one, a file of theirs), before the run or while it goes on; a real tmpfs filled to
the byte; writes and reservations made to fail by syscall injection (strace)."""

import contextlib
import os
import shutil
import signal
import subprocess
import time
import unittest

import faults
import harness
from test_file_safety import fill, small_tmpfs

DEFECT_TESTING = ["-circuit", str(faults.NA2), "-all_defects"]
# Enough vectors that the run outlasts the moment the target is planted.
VECTORS = harness.tst_text(faults.na2_vectors(64))
STICKY_REFUSAL = ("a file in a sticky folder that belongs to neither this user nor the "
                  "folder's owner")


def refusal_lines(path: str, reason: str) -> bytes:
    return faults.WRITE_FAILED + f"'{path}': {reason}\n".encode()


def wait_for_first_packet(board, process, timeout: float = 30) -> None:
    """Returns once the tool has sent its first packet: the check of the target, made before
    the first exchange, is then behind it."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if any(line.direction == ">" for line in board._lines_so_far(None)):
            return
        if process.poll() is not None:
            raise AssertionError("the run ended before its first packet")
        time.sleep(0.005)
    raise AssertionError(f"no packet within {timeout} s")


class PlantedTargetTest(harness.BinaryTestCase):
    """Root runs defect testing with -tst naming a file in a sticky folder open to all (1777,
    like /tmp); user nobody plants something under that name. Each case is planted before the
    run (the check before the run refuses it) and while the run goes on (the tool is stopped
    after its first packet, the target planted, the tool resumed: the write-back refuses it)."""

    def setUp(self):
        if os.geteuid() != 0:
            self.skipTest("planting a file as another user needs root")
        self.user = faults.Unprivileged()

    def as_nobody(self, command) -> None:
        subprocess.run(command, preexec_fn=self.user.become, check=True)

    def plant_fifo(self, path: str) -> None:
        self.as_nobody(["mkfifo", "-m", "666", path])

    def plant_file(self, path: str) -> None:
        self.as_nobody(["sh", "-c", 'umask 0 && : > "$1"', "plant", path])

    def start_reader(self, path: str, into: str) -> subprocess.Popen:
        """nobody reading the FIFO, as the attacker waiting for the results would."""
        return subprocess.Popen(["sh", "-c", 'exec cat "$1" > "$2"', "reader", path, into],
                                preexec_fn=self.user.become)

    def run_planted(self, plant, during: bool):
        """Runs with the target planted (before or during the run); gives the result and the
        target's path as the tool was given it."""
        shared = self.user.shared_folder()
        os.chmod(shared.root, 0o1777)
        target = shared.path("res.tst")
        folder = faults.Folder()
        folder.write("vectors.tst", VECTORS)
        board = faults.sim()
        args = [*DEFECT_TESTING, "-tst", target, "vectors.tst"]
        if not during:
            plant(target)
        process = board.start(faults.KERBITTEST, args, cwd=folder.root)
        tool = faults.child_of(process.pid)
        try:
            if during:
                wait_for_first_packet(board, process)
                os.kill(tool, signal.SIGSTOP)
                plant(target)
                os.kill(tool, signal.SIGCONT)
            stdout, stderr = process.communicate(timeout=20)
        except subprocess.TimeoutExpired:
            # Termination signals are held during a write-back: only SIGKILL ends a tool that
            # waits in the FIFO's open.
            with contextlib.suppress(ProcessLookupError):
                os.kill(tool, signal.SIGKILL)
            process.kill()
            process.communicate()
            self.fail("the run did not end: the write-back waits on the planted target")
        return harness.Result(stdout, stderr, process.returncode), target, board, shared

    def test_a_planted_target_is_refused_and_nothing_is_written_into_it(self):
        for during in (False, True):
            for kind in ("FIFO with a reader", "FIFO without a reader", "file of another user"):
                with self.subTest(kind, planted="during the run" if during else "before the run"):
                    reader = None
                    # Where nobody's reader puts what it gets.
                    inbox = self.user.shared_folder()
                    received = inbox.path("received")

                    def plant(path):
                        nonlocal reader
                        if kind == "file of another user":
                            self.plant_file(path)
                            return
                        self.plant_fifo(path)
                        if kind == "FIFO with a reader":
                            os.close(os.open(received, os.O_CREAT | os.O_WRONLY, 0o666))
                            os.chmod(received, 0o666)
                            reader = self.start_reader(path, received)

                    try:
                        result, target, board, shared = self.run_planted(plant, during)
                    finally:
                        if reader:
                            reader.kill()
                            reader.wait()
                    reason = ("not a regular file but a FIFO" if kind.startswith("FIFO")
                              else STICKY_REFUSAL)
                    self.assertEqual(result.status, harness.exit_status(-1), result)
                    self.assertEqual(result.stderr, b"")
                    if during:
                        self.assertTrue(result.stdout.endswith(
                            f"Writing TST file: '{target}'\n".encode() +
                            refusal_lines(target, reason)), result.stdout[-300:])
                    else:
                        self.assertTrue(result.stdout.endswith(refusal_lines(target, reason)),
                                        result.stdout[-300:])
                        self.assertEqual(board.packets(), [], "the run began")
                    status = os.lstat(target)
                    self.assertEqual(status.st_uid, faults.NOBODY)
                    if kind == "file of another user":
                        self.assertEqual(status.st_size, 0, "written into the planted file")
                    if reader:
                        with open(received, "rb") as file:
                            self.assertEqual(file.read(), b"", "the reader got the results")
                    self.assertEqual(shared.leftovers(), [])


def injected(*rules: str):
    """strace's arguments that make kerbittest's system calls fail as `rules` say; kerbitsim
    runs strace as its command, so only the tool is traced."""
    arguments = ["-f", "-qq", "-o", "/dev/null"]
    for rule in rules:
        arguments += ["-e", f"inject={rule}"]
    return arguments


class InjectedFailureTest(harness.BinaryTestCase):
    """Writes and reservations made to fail with strace -e inject, in the middle of a
    write-back of about 5 MB. With -quiet the tool's only writes are the result file's (its
    packets go through the board's socket with send), so "write from the third on" counts
    only those."""

    def setUp(self):
        if os.environ.get("KERBIT_SANITIZED"):
            self.skipTest("LeakSanitizer cannot run in a traced process; the builds without "
                          "sanitizers run these cases")
        if not shutil.which("strace"):
            self.skipTest("strace is not installed")
        probe = subprocess.run(["strace", "-qq", "-o", "/dev/null", "true"],
                               capture_output=True, text=True)
        if probe.returncode != 0:
            self.skipTest(f"strace cannot trace here: {probe.stderr.strip()}")

    def test_a_failed_write_is_a_refusal_with_the_input_unchanged(self):
        cases = [
            # The new file beside the target runs out of room, or fails, after two writes:
            # there is no going back to writing in place.
            ("no room while writing the new file", False, ["write:error=ENOSPC:when=3+"]),
            ("a disk error while writing the new file", False, ["write:error=EIO:when=3+"]),
            # A file system that cannot reserve: writing in place (a second link) is refused
            # before the run, rather than done without a reservation a full disk would break.
            ("in place where nothing can be reserved", True,
             ["fallocate:error=EOPNOTSUPP", "write:error=ENOSPC:when=2+"]),
        ]
        for title, second_link, rules in cases:
            with self.subTest(title):
                folder = faults.Folder()
                original = faults.large_tst(1_000_000)
                folder.write("vectors.tst", original)
                if second_link:
                    os.link(folder.path("vectors.tst"), folder.path("other.tst"))
                before = folder.snapshot()
                board = faults.sim(trace=False)
                result = board.run("strace", [*injected(*rules), faults.KERBITTEST,
                                              *DEFECT_TESTING, "-quiet", "vectors.tst"],
                                   cwd=folder.root, timeout=60)
                self.assertEqual(result.status, harness.exit_status(-1), result)
                self.assertEqual(folder.read("vectors.tst"), original, "the input changed")
                self.assertEqual(folder.snapshot(), before)


class FullTmpfsTest(harness.BinaryTestCase):
    """A real tmpfs filled to the byte: nothing is left but the target as it was, or the
    complete new content written in place where the old content's room was reserved."""

    def test_a_full_tmpfs(self):
        if os.geteuid() != 0:
            self.skipTest("mounting a tmpfs needs root")
        test_file = faults.large_tst(100_000)
        expected = faults.written_back(test_file)
        cases = [
            # (title, old content, second link, written)
            ("no room for the new file, none in place", b"old results\n", False, False),
            ("no room for the new file, none in place either", b"old results\n", True, False),
            ("no room for a second copy: in place", b"x" * len(expected), False, True),
            ("a second link, room where the old content is", b"x" * len(expected), True, True),
        ]
        for title, old, second_link, written in cases:
            with self.subTest(title):
                folder = faults.Folder()
                folder.write("vectors.tst", test_file)
                disk = folder.path("disk")
                os.mkdir(disk)
                with small_tmpfs(disk, "2m") as refused:
                    if refused:
                        self.skipTest(f"a tmpfs cannot be mounted here: {refused}")
                    target = os.path.join(disk, "results.tst")
                    with open(target, "wb") as file:
                        file.write(old)
                    names = ["filler", "results.tst"]
                    if second_link:
                        os.link(target, os.path.join(disk, "other.tst"))
                        names.append("other.tst")
                    inode = os.stat(target).st_ino
                    fill(os.path.join(disk, "filler"))
                    result = faults.run(faults.sim(trace=False),
                                        [*DEFECT_TESTING, "-tst", target, "vectors.tst"], folder)
                    with open(target, "rb") as file:
                        content = file.read()
                    if written:
                        self.assertEqual(result.status, 0, result)
                        self.assertEqual(content, expected)
                    else:
                        self.assertEqual(result.status, harness.exit_status(-1), result)
                        self.assertTrue(result.stdout.endswith(
                            refusal_lines(target, "No space left on device")),
                            result.stdout[-300:])
                        self.assertEqual(content, old)
                    self.assertEqual(os.stat(target).st_ino, inode)
                    self.assertEqual(sorted(os.listdir(disk)), sorted(names))


if __name__ == "__main__":
    unittest.main()
