"""Input without end and output that does not arrive, on the real kerbittest: an endless line
is refused at the reader's bound, a console that takes nothing fails the run, and a file-size
limit fails writes instead of killing the process."""

import os
import resource
import subprocess
import threading
import unittest

import faults
import harness

DEFECT_TESTING = ["-circuit", str(faults.NA2), "-all_defects"]
BOUND = 1024 * 1024
TOO_LONG = f"\nError at line 1: Line longer than {BOUND} characters!\n".encode()
READING = b"\nReading test patterns ... "
VECTORS = harness.tst_text(faults.na2_vectors(8))


def endless_writer(path: str) -> threading.Thread:
    """Writes a line that never ends into the FIFO at `path` until its reader goes away."""

    def write() -> None:
        try:
            with open(path, "wb") as fifo:
                while True:
                    fifo.write(b"1" * 65536)
        except (BrokenPipeError, OSError):
            pass

    thread = threading.Thread(target=write, daemon=True)
    thread.start()
    return thread


class EndlessLineTest(harness.BinaryTestCase):
    def test_a_line_without_end_is_refused_at_the_bound(self):
        folder = faults.Folder()
        sparse = folder.path("ten-gigabytes.tst")
        with open(sparse, "wb") as file:
            file.truncate(10 * 1024**3)  # sparse: takes no room on disk
        fifo = folder.path("endless.fifo")
        os.mkfifo(fifo)
        for title, path in (("/dev/zero", "/dev/zero"), ("10 GB line", sparse),
                            ("FIFO that never ends a line", fifo)):
            with self.subTest(title):
                writer = endless_writer(fifo) if path == fifo else None
                # Without the bound the 10 GB line would be read into memory whole.
                result = faults.run(faults.sim(trace=False), [*DEFECT_TESTING, path], folder,
                                    timeout=60)
                self.assertResult(result, stdout=READING, stderr=TOO_LONG, status=14)
                if writer:
                    writer.join(timeout=10)


class ConsoleOutputTest(harness.BinaryTestCase):
    def run_to(self, args, folder, *, stdout):
        """kerbittest under the boards with standard output on `stdout` (a path)."""
        board = faults.sim(trace=False)
        with open(stdout, "wb") as out:
            completed = subprocess.run([faults.KERBITSIM, *board.arguments(faults.KERBITTEST,
                                                                          args)],
                                       cwd=folder.root, stdout=out, stderr=subprocess.PIPE,
                                       timeout=60, check=False)
        return completed.returncode, completed.stderr

    def test_output_that_does_not_arrive_fails_the_run(self):
        folder = faults.Folder()
        folder.write("vectors.tst", VECTORS)
        message = b"Write error on standard output: No space left on device\n"
        cases = [
            ("circuit listing", ["-list"], 255, message),
            ("defect listing", ["-circuit", "11", "-list"], 255, message),
            ("verify", ["-circuit", "11", "-verify", "-single_defect", "3", "vectors.tst"], 255,
             message),
            ("defect testing", [*DEFECT_TESTING, "vectors.tst"], 255, message),
            # A run that fails already keeps its status. Its one line of output failed when
            # it was flushed, long before the end, which sees only that it failed.
            ("content error", [*DEFECT_TESTING, "/dev/zero"], 14,
             TOO_LONG + b"Write error on standard output: Input/output error\n"),
        ]
        for title, args, status, stderr in cases:
            with self.subTest(title):
                before = folder.read("vectors.tst")
                got_status, got_stderr = self.run_to(args, folder, stdout="/dev/full")
                self.assertEqual((got_status, got_stderr), (status, stderr))
                if title == "defect testing":
                    self.assertNotEqual(folder.read("vectors.tst"), before,
                                        "the results are kept all the same")
                    folder.write("vectors.tst", VECTORS)

    def test_output_that_arrives_keeps_the_status(self):
        folder = faults.Folder()
        got_status, got_stderr = self.run_to(["-list"], folder, stdout=folder.path("list.txt"))
        self.assertEqual((got_status, got_stderr), (0, b""))
        self.assertTrue(folder.read("list.txt"))


class FileSizeLimitTest(harness.BinaryTestCase):
    def test_the_model_file_under_a_size_limit_writes_what_it_can_and_the_run_goes_on(self):
        folder = faults.Folder()
        limit = 2048
        listing = harness.run(faults.KERBITTEST, ["-circuit", "17", "-list"], cwd=folder.root)
        self.assertEqual(listing.status, 0, listing)
        result = harness.run(faults.KERBITTEST, ["-agm", "big.agm", "-circuit", "17", "-list"],
                             cwd=folder.root, preexec_fn=lambda: resource.setrlimit(
                                 resource.RLIMIT_FSIZE, (limit, limit)))
        self.assertResult(result, stdout=listing.stdout, stderr="", status=0)
        self.assertEqual(os.path.getsize(folder.path("big.agm")), limit)
        unlimited = harness.run(faults.KERBITTEST, ["-agm", "whole.agm", "-circuit", "17"],
                                cwd=folder.root)
        self.assertGreater(os.path.getsize(folder.path("whole.agm")), limit, unlimited)
        self.assertTrue(folder.read("whole.agm").startswith(folder.read("big.agm")))


if __name__ == "__main__":
    unittest.main()
